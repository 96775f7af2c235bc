import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Route, Routes, UNSAFE_createMemoryHistory } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
const api = vi.hoisted(() => ({
  overlaysApi: { getOverlay: vi.fn(), createOverlay: vi.fn(), updateOverlay: vi.fn() },
  templatesApi: { getTemplate: vi.fn(), updateTemplate: vi.fn() },
  assetsApi: { getAssets: vi.fn(), uploadAsset: vi.fn() },
  projectsApi: { getProjects: vi.fn() },
}));
const sockets = vi.hoisted(() => [] as Array<{ url: string; options: unknown; socket: FakeSocket }>);
type FakeSocket = { connected: boolean; sent: Array<[string, unknown]>; handlers: Array<() => void>; on: (e: string, h: () => void) => void; emit: (e: string, p: unknown) => void; disconnect: () => void };

vi.mock("react-hot-toast", () => ({ default: toast }));
vi.mock("../api/endpoints", () => api);
vi.mock("../api/client", () => ({ getApiBaseUrl: () => "https://backend.test", backendErrorMessage: () => undefined }));
vi.mock("../desktop/core", () => ({ isDesktop: () => true }));
vi.mock("../desktop/http", () => ({ fetch: vi.fn() }));
vi.mock("socket.io-client", () => ({
  io: (url: string, options: unknown) => {
    const socket: FakeSocket = {
      connected: false,
      sent: [],
      handlers: [],
      on(_e, h) {
        this.handlers.push(h);
      },
      emit(e, p) {
        this.sent.push([e, p]);
      },
      disconnect() {
        this.connected = false;
      },
    };
    sockets.push({ url, options, socket });
    return socket;
  },
}));

import { writePageToken } from "../auth/pageToken";
import { ConfirmDialogHost } from "../components/ui/confirm-dialog";
import { AppRouter, createGuardedHistory } from "../routing/guardedHistory";
import { defaultTextStyle } from "./overlayModel";
import { OverlayEditor } from "./OverlayEditor";

let client: QueryClient;

function open(path: string) {
  client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const history = createGuardedHistory(UNSAFE_createMemoryHistory({ initialEntries: [path], v5Compat: true }));
  return render(
    <QueryClientProvider client={client}>
      <AppRouter history={history}>
        <Routes>
          <Route path="/overlay/new" element={<OverlayEditor />} />
          <Route path="/overlay/:id/edit" element={<OverlayEditor />} />
          <Route path="/projects/:id" element={<p>Project page</p>} />
        </Routes>
      </AppRouter>
      <ConfirmDialogHost />
    </QueryClientProvider>,
  );
}

/** The live channel comes up: the socket connects and says so to its listeners. */
function connect(socket: FakeSocket) {
  act(() => {
    socket.connected = true;
    socket.handlers.forEach((h) => h());
  });
}

/** Opens stored overlay "ov1" (the reply given), waits for element `id` to be drawn and brings the live channel up. */
async function openConnected(reply: unknown, id: string) {
  api.overlaysApi.getOverlay.mockResolvedValue(reply);
  open("/overlay/ov1/edit");
  await waitFor(() => expect(drawn(id)).not.toBeNull());
  const { socket } = sockets[0];
  connect(socket);
  return socket;
}

const stored = (content: string, extra: object = {}) => ({
  data: {
    overlay: {
      name: "Stored",
      projectId: "p1",
      data: { elements: [{ id: "t1", type: "text", name: "Text 1", x: 50, y: 50, width: 300, height: 120, content, ...extra }] },
    },
  },
});

const saveButton = () => screen.getByRole("button", { name: /^(Save|Save Template|Saving\.\.\.)$/ });
const drawn = (id: string) => document.querySelector<HTMLElement>(`[data-element-id="${id}"]`);

async function editText(id: string, text: string) {
  fireEvent.doubleClick(drawn(id)!);
  const editor = await screen.findByTestId("inplace-editor");
  editor.textContent = text;
  Object.defineProperty(editor, "innerText", { get: () => editor.textContent });
  fireEvent.keyDown(editor, { key: "Enter" });
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  writePageToken("tok");
  sockets.length = 0;
  for (const group of Object.values(api)) for (const fn of Object.values(group)) fn.mockReset();
  api.assetsApi.getAssets.mockResolvedValue({ data: { assets: [] } });
  api.projectsApi.getProjects.mockResolvedValue({ data: { projects: [] } });
  api.overlaysApi.updateOverlay.mockResolvedValue({ data: {} });
  toast.success.mockReset();
  toast.error.mockReset();
});
afterEach(cleanup);

describe("OverlayEditor, existing overlay", () => {
  it("keeps Save blocked while the stored overlay could not be loaded", async () => {
    api.overlaysApi.getOverlay.mockRejectedValue(new Error("offline"));
    open("/overlay/ov1/edit");
    await waitFor(() => expect(api.overlaysApi.getOverlay).toHaveBeenCalled());
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(saveButton()).toHaveProperty("disabled", true);
    fireEvent.click(saveButton());
    expect(api.overlaysApi.updateOverlay).not.toHaveBeenCalled();
    // Nothing can be added to a document that is not there: the add button is off too.
    expect(screen.getByRole("button", { name: "addElement" })).toHaveProperty("disabled", true);

    // The canvas says so and offers to try again.
    expect(screen.getByTestId("canvas-notice").textContent).toContain("overlayLoadFailed");
    api.overlaysApi.getOverlay.mockResolvedValue(stored("Back"));
    fireEvent.click(screen.getByRole("button", { name: "retry" }));
    await waitFor(() => expect(drawn("t1")?.textContent).toBe("Back"));
    expect(screen.queryByTestId("canvas-notice")).toBeNull();
    expect(screen.getByRole("button", { name: "addElement" })).toHaveProperty("disabled", false);
  });

  it("loads, gives unstyled text the default style and saves the record in order", async () => {
    api.overlaysApi.getOverlay.mockResolvedValue(stored("Hello"));
    open("/overlay/ov1/edit");
    await waitFor(() => expect(drawn("t1")?.textContent).toBe("Hello"));
    expect(drawn("t1")!.style.display).toBe("flex"); // from the default text style
    await waitFor(() => expect(saveButton()).toHaveProperty("disabled", false));
    fireEvent.click(saveButton());
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Overlay updated!"));
    const [id, record] = api.overlaysApi.updateOverlay.mock.calls[0];
    expect(id).toBe("ov1");
    expect(Object.keys(record)).toEqual(["name", "canvasWidth", "canvasHeight", "data"]);
    expect(record).toMatchObject({ name: "Stored", canvasWidth: 1920, canvasHeight: 1080 });
    expect(record.data.elements[0].style).toBe(defaultTextStyle);
  });

  it("a later reply of the load replaces an untouched document but never unsaved edits", async () => {
    api.overlaysApi.getOverlay.mockResolvedValue(stored("First"));
    open("/overlay/ov1/edit");
    await waitFor(() => expect(drawn("t1")?.textContent).toBe("First"));

    api.overlaysApi.getOverlay.mockResolvedValue(stored("Second"));
    await act(() => client.refetchQueries({ queryKey: ["overlay", "ov1"] }));
    await waitFor(() => expect(drawn("t1")?.textContent).toBe("Second"));

    await editText("t1", "Mine");
    await waitFor(() => expect(drawn("t1")?.textContent).toBe("Mine"));
    api.overlaysApi.getOverlay.mockResolvedValue(stored("Third"));
    await act(() => client.refetchQueries({ queryKey: ["overlay", "ov1"] }));
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(api.overlaysApi.getOverlay).toHaveBeenCalledTimes(3);
    expect(drawn("t1")?.textContent).toBe("Mine");
  });

  it.each([
    ["a saved edit lets a later reply through", false, "Server"],
    ["an edit made while the save ran stays protected", true, "During"],
  ])("%s", async (_label, editDuringSave, expected) => {
    api.overlaysApi.getOverlay.mockResolvedValue(stored("First"));
    let finish: (v: unknown) => void = () => {};
    api.overlaysApi.updateOverlay.mockReturnValue(new Promise((r) => (finish = r)));
    open("/overlay/ov1/edit");
    await waitFor(() => expect(drawn("t1")?.textContent).toBe("First"));
    await editText("t1", "Before");
    await waitFor(() => expect(saveButton()).toHaveProperty("disabled", false));
    fireEvent.click(saveButton());
    if (editDuringSave) await editText("t1", "During");
    await act(async () => finish({ data: {} }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Overlay updated!"));

    api.overlaysApi.getOverlay.mockResolvedValue(stored("Server"));
    await act(() => client.refetchQueries({ queryKey: ["overlay", "ov1"] }));
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(drawn("t1")?.textContent).toBe(expected);
  });

  it("opens the live channel at once: token in auth, join on every connect, edits after it", async () => {
    api.overlaysApi.getOverlay.mockResolvedValue(stored("Hello"));
    const view = open("/overlay/ov1/edit");
    await waitFor(() => expect(drawn("t1")).not.toBeNull());
    expect(sockets).toHaveLength(1);
    const { url, options, socket } = sockets[0];
    expect(url).toBe("https://backend.test");
    expect(options).toEqual({ withCredentials: false, auth: { token: "tok" } });

    await editText("t1", "Before the link is up"); // not buffered for later
    connect(socket);
    await editText("t1", "Live");
    expect(socket.sent.map(([e]) => e)).toEqual(["overlay:join", "element:property"]);
    expect(socket.sent[1][1]).toEqual({ overlayId: "ov1", elementId: "t1", property: "content", value: "Live" });

    view.unmount();
    expect(socket.sent.at(-1)).toEqual(["overlay:leave", { overlayId: "ov1" }]);
    expect(socket.connected).toBe(false);
  });
});

describe("OverlayEditor, before the stored document arrived", () => {
  const asTemplate = (reply: ReturnType<typeof stored>) => ({ data: { template: reply.data.overlay } });
  it.each([
    ["an overlay", "/overlay/ov1/edit", () => api.overlaysApi.getOverlay, (r: ReturnType<typeof stored>) => r as unknown, () => api.overlaysApi.updateOverlay],
    ["a template", "/overlay/new?template=tp1", () => api.templatesApi.getTemplate, asTemplate, () => api.templatesApi.updateTemplate],
  ])("%s: accepts no edit, and saves the stored document with the edits made after it arrived", async (_label, path, load, reply, save) => {
    let arrive: (v: unknown) => void = () => {};
    load().mockReturnValue(new Promise((r) => (arrive = r)));
    api.templatesApi.updateTemplate.mockResolvedValue({ data: {} });
    open(path);
    await waitFor(() => expect(load()).toHaveBeenCalled());

    // An add from the canvas menu, and the keys, while the load is held back change nothing.
    fireEvent.contextMenu(screen.getByTestId("canvas"), { clientX: 100, clientY: 100 });
    fireEvent.click(screen.getByText("Add Text"));
    fireEvent.keyDown(window, { key: "z", ctrlKey: true });
    expect(document.querySelectorAll("[data-element-id]")).toHaveLength(0);
    expect(toast.success).not.toHaveBeenCalled();
    expect(saveButton()).toHaveProperty("disabled", true);
    fireEvent.click(saveButton());
    expect(save()).not.toHaveBeenCalled();

    await act(async () => arrive(reply(stored("Stored text"))));
    await waitFor(() => expect(drawn("t1")?.textContent).toBe("Stored text"));
    fireEvent.contextMenu(screen.getByTestId("canvas"), { clientX: 100, clientY: 100 });
    fireEvent.click(screen.getByText("Add Shape"));
    await waitFor(() => expect(saveButton()).toHaveProperty("disabled", false));
    fireEvent.click(saveButton());
    await waitFor(() => expect(save()).toHaveBeenCalledTimes(1));
    const saved = save().mock.calls[0][1].data.elements;
    expect(saved.map((e: { id: string; type: string }) => e.id === "t1" ? "t1" : e.type)).toEqual(["t1", "shape"]);
  });
});

describe("OverlayEditor, keys", () => {
  const lockedGroup = {
    data: {
      overlay: {
        name: "Grouped",
        projectId: "p1",
        data: {
          elements: ["a", "b", "c"].map((id, i) => ({ id, type: "shape", name: id, x: 100 * i, y: 50, width: 80, height: 80, groupId: "g" })),
          groups: [{ id: "g", name: "Group 1", locked: true }],
        },
      },
    },
  };

  async function openGroupSelected() {
    const socket = await openConnected(lockedGroup, "b");
    // A press on a member of a locked group selects the group.
    fireEvent.mouseDown(drawn("b")!);
    fireEvent.mouseUp(window);
    socket.sent.length = 0;
    return socket;
  }

  it("Shift+Right on a locked group moves every member by 10, one undo step for the press", async () => {
    const socket = await openGroupSelected();
    fireEvent.keyDown(window, { key: "ArrowRight", shiftKey: true });
    expect(socket.sent).toEqual(
      ["a", "b", "c"].map((id, i) => ["element:move", { overlayId: "ov1", elementId: id, x: 100 * i + 10, y: 50 }]),
    );
    expect(["a", "b", "c"].map((id) => drawn(id)!.style.left)).toEqual(["10px", "110px", "210px"]);

    socket.sent.length = 0;
    fireEvent.keyDown(window, { key: "Z", ctrlKey: true }); // Caps Lock on
    expect(socket.sent).toEqual(
      ["c", "b", "a"].map((id) => ["element:move", { overlayId: "ov1", elementId: id, x: { a: 0, b: 100, c: 200 }[id], y: 50 }]),
    );
    expect(["a", "b", "c"].map((id) => drawn(id)!.style.left)).toEqual(["0px", "100px", "200px"]);
    fireEvent.keyDown(window, { key: "y", metaKey: true }); // only Ctrl counts
    expect(drawn("b")!.style.left).toBe("100px");
    fireEvent.keyDown(window, { key: "y", ctrlKey: true });
    expect(["a", "b", "c"].map((id) => drawn(id)!.style.left)).toEqual(["10px", "110px", "210px"]);
  });

  it("Ctrl+Z typed into a field leaves the document alone", async () => {
    const socket = await openGroupSelected();
    fireEvent.keyDown(window, { key: "ArrowDown" });
    const input = document.body.appendChild(document.createElement("input"));
    fireEvent.keyDown(input, { key: "z", ctrlKey: true });
    fireEvent.keyDown(input, { key: "ArrowUp" });
    input.remove();
    expect(socket.sent.map(([e]) => e)).toEqual(["element:move", "element:move", "element:move"]);
    expect(drawn("a")!.style.top).toBe("51px");
  });
});

describe("OverlayEditor, selection after a change", () => {
  const twoShapesAndAGroup = {
    data: {
      overlay: {
        name: "S",
        projectId: "p1",
        data: {
          elements: [
            { id: "s1", type: "shape", name: "One", x: 0, y: 0, width: 80, height: 80, zIndex: 3 },
            { id: "s2", type: "shape", name: "Two", x: 100, y: 0, width: 80, height: 80, zIndex: 2 },
            { id: "m1", type: "shape", name: "M1", x: 0, y: 200, width: 80, height: 80, zIndex: 1, groupId: "g" },
            { id: "m2", type: "shape", name: "M2", x: 100, y: 200, width: 80, height: 80, zIndex: 0, groupId: "g" },
          ],
          groups: [{ id: "g", name: "Group 1", locked: true }],
        },
      },
    },
  };
  const layerRow = (id: string) => document.querySelector<HTMLElement>(`[data-element-row="${id}"]`)!;
  const undo = () => fireEvent.keyDown(window, { key: "z", ctrlKey: true });
  const redo = () => fireEvent.keyDown(window, { key: "y", ctrlKey: true });
  const hint = () => screen.queryByText("Select an element to edit its properties");

  it.each<[string, () => void, () => void]>([
    [
      "an undo that removes one of two selected shapes leaves one selected: nothing to group",
      () => {
        fireEvent.contextMenu(screen.getByTestId("canvas"), { clientX: 100, clientY: 100 });
        fireEvent.click(screen.getByText("Add Shape"));
        fireEvent.click(layerRow("s1"), { ctrlKey: true });
        expect(screen.getByRole("button", { name: "Group 2 elements" })).toBeTruthy();
        undo();
      },
      () => {
        expect(screen.queryByRole("button", { name: /^Group \d+ elements$/ })).toBeNull();
      },
    ],
    [
      "ungrouping the selected group leaves no group selected",
      () => {
        fireEvent.click(screen.getByTestId("group-header"));
        expect(screen.getByRole("button", { name: "Save Group Asset" })).toBeTruthy();
        fireEvent.click(within(screen.getByTestId("group-header")).getByRole("button", { name: "removeGroup" }));
      },
      () => {
        expect(screen.queryByRole("button", { name: "Save Group Asset" })).toBeNull();
        expect(hint()).toBeTruthy();
      },
    ],
    [
      "a redo that deletes the selected element again",
      () => {
        fireEvent.click(within(layerRow("s2")).getByRole("button", { name: "deleteElement" }));
        undo();
        fireEvent.click(layerRow("s1"));
        fireEvent.click(layerRow("s2"), { ctrlKey: true });
        expect(screen.getByRole("button", { name: "Group 2 elements" })).toBeTruthy();
        redo();
      },
      () => {
        expect(screen.queryByRole("button", { name: /^Group \d+ elements$/ })).toBeNull();
        expect(screen.getByDisplayValue("One")).toBeTruthy();
      },
    ],
  ])("%s", async (_label, act_, check) => {
    api.overlaysApi.getOverlay.mockResolvedValue(twoShapesAndAGroup);
    open("/overlay/ov1/edit");
    await waitFor(() => expect(drawn("m2")).not.toBeNull());
    act_();
    check();
  });
});

describe("OverlayEditor, leaving", () => {
  it("asks before unsaved changes are left behind, and stays when told to", async () => {
    api.overlaysApi.getOverlay.mockResolvedValue(stored("Hello"));
    open("/overlay/ov1/edit");
    await waitFor(() => expect(drawn("t1")).not.toBeNull());
    const back = screen.getByRole("link", { name: /Back to Project/ });
    await editText("t1", "Changed");

    fireEvent.click(back);
    const ask = await screen.findByTestId("confirm-dialog");
    expect(ask.textContent).toContain("unsavedChangesMessage");
    fireEvent.click(screen.getByRole("button", { name: "stayInEditor" }));
    await waitFor(() => expect(screen.queryByTestId("confirm-dialog")).toBeNull());
    expect(drawn("t1")?.textContent).toBe("Changed");

    fireEvent.click(back);
    fireEvent.click(await screen.findByRole("button", { name: "leaveWithoutSaving" }));
    await screen.findByText("Project page");
  });

  it("leaves without a word once the changes are saved", async () => {
    api.overlaysApi.getOverlay.mockResolvedValue(stored("Hello"));
    open("/overlay/ov1/edit");
    await waitFor(() => expect(drawn("t1")).not.toBeNull());
    await editText("t1", "Changed");
    await waitFor(() => expect(saveButton()).toHaveProperty("disabled", false));
    fireEvent.click(saveButton());
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Overlay updated!"));
    fireEvent.click(screen.getByRole("link", { name: /Back to Project/ }));
    await screen.findByText("Project page");
    expect(screen.queryByTestId("confirm-dialog")).toBeNull();
  });

  const openLive = () => openConnected(stored("Hello"), "t1");
  const contentSentBack = (socket: FakeSocket) =>
    socket.sent
      .filter(([e]) => e === "overlay:update")
      .map(([, p]) => {
        const { overlayId, overlayData } = p as { overlayId: string; overlayData: { elements: Array<{ content: string }>; groups: unknown[] } };
        return [overlayId, overlayData.elements.map((el) => el.content), overlayData.groups];
      });

  it.each([
    ["nothing saved: the loaded document", false, "Hello"],
    ["saved before: the last saved document", true, "Saved"],
  ])("leaving without saving sends the stored document back over the live channel before leaving it (%s)", async (_label, saveFirst, expected) => {
    const socket = await openLive();
    if (saveFirst) {
      await editText("t1", "Saved");
      await waitFor(() => expect(saveButton()).toHaveProperty("disabled", false));
      fireEvent.click(saveButton());
      await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Overlay updated!"));
    }
    await editText("t1", "Dropped");

    fireEvent.click(screen.getByRole("link", { name: /Back to Project/ }));
    fireEvent.click(await screen.findByRole("button", { name: "stayInEditor" }));
    await waitFor(() => expect(screen.queryByTestId("confirm-dialog")).toBeNull());
    expect(contentSentBack(socket)).toEqual([]);

    fireEvent.click(screen.getByRole("link", { name: /Back to Project/ }));
    fireEvent.click(await screen.findByRole("button", { name: "leaveWithoutSaving" }));
    await screen.findByText("Project page");
    expect(contentSentBack(socket)).toEqual([["ov1", [expected], []]]);
    const events = socket.sent.map(([e]) => e);
    expect(events.slice(events.indexOf("overlay:update"))).toEqual(["overlay:update", "overlay:leave"]);
  });

  describe("a close of the desktop window", () => {
    let handlers: Array<() => Promise<boolean> | null>;
    beforeEach(() => {
      handlers = [];
      window.__BREVALON__ = {
        invoke: vi.fn(),
        listen: vi.fn(),
        metadata: { windowLabel: "main" },
        onCloseRequested: (h) => {
          handlers.push(h);
          return () => handlers.splice(handlers.indexOf(h), 1);
        },
      };
    });
    afterEach(() => {
      delete window.__BREVALON__;
    });
    const askClose = () => (handlers.length > 0 ? handlers[handlers.length - 1]() : null);

    it("goes ahead unasked without unsaved changes, else asks in the app's dialog", async () => {
      const socket = await openLive();
      expect(askClose()).toBeNull();
      await editText("t1", "Dropped");

      // Staying keeps everything and sends nothing back.
      const stay = askClose();
      expect(stay).not.toBeNull();
      expect((await screen.findByTestId("confirm-dialog")).textContent).toContain("unsavedChangesMessage");
      fireEvent.click(screen.getByRole("button", { name: "stayInEditor" }));
      await expect(stay).resolves.toBe(false);
      expect(contentSentBack(socket)).toEqual([]);
      expect(drawn("t1")?.textContent).toBe("Dropped");

      // Leaving sends the stored document back, and the page then goes without the web view's own prompt.
      const leave = askClose();
      fireEvent.click(await screen.findByRole("button", { name: "leaveWithoutSaving" }));
      await expect(leave).resolves.toBe(true);
      expect(contentSentBack(socket)).toEqual([["ov1", ["Hello"], []]]);
      const unload = new Event("beforeunload", { cancelable: true });
      window.dispatchEvent(unload);
      expect(unload.defaultPrevented).toBe(false);
      window.dispatchEvent(new Event("pagehide"));
      expect(contentSentBack(socket)).toHaveLength(1);
    });
  });

  it("a reload let go ahead with unsaved changes sends the stored document back", async () => {
    const socket = await openLive();
    window.dispatchEvent(new Event("pagehide")); // nothing unsaved: nothing to send
    await editText("t1", "Dropped");
    window.dispatchEvent(new Event("pagehide"));
    expect(contentSentBack(socket)).toEqual([["ov1", ["Hello"], []]]);
  });

  it("holds a reload while changes are unsaved", async () => {
    open("/overlay/new?project=p1");
    const unload = () => {
      const e = new Event("beforeunload", { cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(unload()).toBe(false);
    fireEvent.contextMenu(screen.getByTestId("canvas"), { clientX: 100, clientY: 100 });
    fireEvent.click(screen.getByText("Add Shape"));
    expect(unload()).toBe(true);
  });
});

describe("OverlayEditor, what is no edit", () => {
  const withPicture = {
    data: {
      overlay: {
        name: "P",
        projectId: "p1",
        data: {
          elements: [
            { id: "t1", type: "text", name: "Text 1", x: 0, y: 0, width: 300, height: 120, content: "Hello", zIndex: 1 },
            { id: "i1", type: "image", name: "Pic", x: 0, y: 200, width: 150, height: 150, src: "https://cdn.test/p.png", zIndex: 0 },
          ],
        },
      },
    },
  };
  const picture = () => drawn("i1")!.querySelector("img")!;

  it.each<[string, () => Promise<void> | void]>([
    [
      "a picture reporting its natural size",
      () => {
        Object.defineProperties(picture(), { naturalWidth: { value: 400 }, naturalHeight: { value: 200 } });
        fireEvent.load(picture());
      },
    ],
    [
      "leaving the in-place editor without typing",
      async () => {
        fireEvent.doubleClick(drawn("t1")!);
        const editor = await screen.findByTestId("inplace-editor");
        Object.defineProperty(editor, "innerText", { get: () => editor.textContent });
        fireEvent.blur(editor);
      },
    ],
    [
      "pressing the fit button that is already active",
      () => {
        fireEvent.click(document.querySelector<HTMLElement>('[data-element-row="i1"]')!);
        fireEvent.click(screen.getByRole("button", { name: "Keep Ratio" }));
      },
    ],
  ])("%s: nothing to undo, nothing unsaved", async (_label, run) => {
    const socket = await openConnected(withPicture, "i1");
    await run();
    const sentBefore = socket.sent.length;
    fireEvent.keyDown(window, { key: "z", ctrlKey: true });
    expect(socket.sent.slice(sentBefore)).toEqual([]);
    fireEvent.click(screen.getByRole("link", { name: /Back to Project/ }));
    await screen.findByText("Project page");
    expect(screen.queryByTestId("confirm-dialog")).toBeNull();
  });

  it("the natural size is still taken and sent live", async () => {
    const socket = await openConnected(withPicture, "i1");
    Object.defineProperties(picture(), { naturalWidth: { value: 400 }, naturalHeight: { value: 200 } });
    fireEvent.load(picture());
    expect(socket.sent.slice(1)).toEqual([
      ["element:property", { overlayId: "ov1", elementId: "i1", property: "naturalWidth", value: 400 }],
      ["element:property", { overlayId: "ov1", elementId: "i1", property: "naturalHeight", value: 200 }],
    ]);
    // drawn fitted now: 150 × 75 in the middle of its 150 × 150 box
    await waitFor(() => expect(picture().parentElement!.style.height).toBe("75px"));
  });
});

describe("OverlayEditor, OBS link", () => {
  const clipboard = Object.getOwnPropertyDescriptor(navigator, "clipboard");
  afterEach(() => {
    if (clipboard) Object.defineProperty(navigator, "clipboard", clipboard);
    else delete (navigator as { clipboard?: unknown }).clipboard;
  });
  const setClipboard = (value: unknown) => Object.defineProperty(navigator, "clipboard", { value, configurable: true });

  it.each<[string, () => unknown]>([
    ["there is no clipboard", () => undefined],
    ["the write is refused", () => ({ writeText: vi.fn().mockRejectedValue(new Error("denied")) })],
  ])("says the copy failed when %s", async (_label, make) => {
    setClipboard(make());
    api.overlaysApi.getOverlay.mockResolvedValue(stored("Hello"));
    open("/overlay/ov1/edit");
    fireEvent.click(screen.getByRole("button", { name: /OBS Link/ }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Failed to copy link"));
    expect(toast.success).not.toHaveBeenCalledWith("OBS Link copied!");
  });

  it("confirms only once the write went through", async () => {
    let done: () => void = () => {};
    const writeText = vi.fn(() => new Promise<void>((r) => (done = r)));
    setClipboard({ writeText });
    api.overlaysApi.getOverlay.mockResolvedValue(stored("Hello"));
    open("/overlay/ov1/edit");
    fireEvent.click(screen.getByRole("button", { name: /OBS Link/ }));
    expect(writeText).toHaveBeenCalledWith("https://backend.test/api/overlays/ov1/static");
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(toast.success).not.toHaveBeenCalled();
    await act(async () => done());
    expect(toast.success).toHaveBeenCalledWith("OBS Link copied!");
  });
});

describe("OverlayEditor, new overlay without a project", () => {
  it("Save asks for the project; Escape closes and sends nothing; a choice creates the overlay there", async () => {
    api.projectsApi.getProjects.mockResolvedValue({ data: { projects: [{ id: "pA", name: "Alpha", description: "" }] } });
    api.overlaysApi.createOverlay.mockResolvedValue({ data: { overlay: { id: "n1" } } });
    open("/overlay/new");
    fireEvent.contextMenu(screen.getByTestId("canvas"), { clientX: 100, clientY: 100 });
    fireEvent.click(screen.getByText("Add Shape"));

    fireEvent.click(saveButton());
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).toContain("Select Project");
    fireEvent.keyDown(dialog, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(api.overlaysApi.createOverlay).not.toHaveBeenCalled();

    fireEvent.click(saveButton());
    const project = await screen.findByRole("button", { name: /Alpha/ });
    expect(project.textContent).toContain("No description");
    // Keys pressed in the dialog leave the selected shape behind it alone.
    const shape = () => document.querySelectorAll<HTMLElement>("[data-element-id]");
    const left = shape()[0].style.left;
    fireEvent.keyDown(project, { key: "ArrowRight", shiftKey: true });
    fireEvent.keyDown(project, { key: "z", ctrlKey: true });
    expect([shape().length, shape()[0].style.left]).toEqual([1, left]);
    fireEvent.click(project);
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Overlay saved!"));
    expect(api.overlaysApi.createOverlay.mock.calls[0][0]).toBe("pA");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("OverlayEditor, new overlay of a project", () => {
  function addTextByMenu() {
    fireEvent.contextMenu(screen.getByTestId("canvas"), { clientX: 100, clientY: 100 });
    fireEvent.click(screen.getByText("Add Text"));
  }

  it("refuses an empty canvas and asks to save before the links", async () => {
    const openWindow = vi.spyOn(window, "open").mockReturnValue(null);
    open("/overlay/new?project=p1");
    fireEvent.click(saveButton());
    expect(toast.error).toHaveBeenCalledWith("Canvas is empty");
    fireEvent.click(screen.getByRole("button", { name: /Live Preview/ }));
    expect(toast.error).toHaveBeenCalledWith("Please save the overlay first to open live preview");
    fireEvent.click(screen.getByRole("button", { name: /OBS Link/ }));
    expect(toast.error).toHaveBeenCalledWith("Please save the overlay first");
    expect(openWindow).not.toHaveBeenCalled();
    expect(sockets).toHaveLength(0);
    openWindow.mockRestore();
  });

  it("first Save creates, second updates; from then on the channel and the backend's live page work", async () => {
    api.overlaysApi.createOverlay.mockResolvedValue({ data: { overlay: { id: "new1" } } });
    const openWindow = vi.spyOn(window, "open").mockReturnValue({} as Window);
    open("/overlay/new?project=p1");
    addTextByMenu();
    expect(toast.success).toHaveBeenCalledWith("text element added!");
    fireEvent.click(saveButton());
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Overlay saved!"));
    expect(api.overlaysApi.createOverlay.mock.calls[0][0]).toBe("p1");
    expect(api.overlaysApi.createOverlay.mock.calls[0][1].data.elements).toHaveLength(1);
    await waitFor(() => expect(sockets).toHaveLength(1));

    fireEvent.click(saveButton());
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Overlay updated!"));
    expect(api.overlaysApi.updateOverlay.mock.calls[0][0]).toBe("new1");

    fireEvent.click(screen.getByRole("button", { name: /Live Preview/ }));
    expect(openWindow).toHaveBeenCalledWith("https://backend.test/api/overlays/new1/live", "_blank", "width=1920,height=1080");
    openWindow.mockRestore();
  });

  it("an undo after the first save reaches the live channel under the new overlay's id", async () => {
    api.overlaysApi.createOverlay.mockResolvedValue({ data: { overlay: { id: "new1" } } });
    open("/overlay/new?project=p1");
    addTextByMenu();
    fireEvent.click(saveButton());
    await waitFor(() => expect(sockets).toHaveLength(1));
    const { socket } = sockets[0];
    connect(socket);
    fireEvent.keyDown(window, { key: "z", ctrlKey: true });
    expect(document.querySelectorAll("[data-element-id]")).toHaveLength(0);
    expect(socket.sent.map(([e, p]) => [e, (p as { overlayId: string }).overlayId])).toEqual([
      ["overlay:join", "new1"],
      ["element:delete", "new1"],
    ]);
  });

  it("refuses a file that is not a picture before any request", async () => {
    open("/overlay/new?project=p1");
    // the upload control belongs to a selected picture
    fireEvent.click(screen.getByRole("button", { name: "addElement" }));
    fireEvent.click(screen.getByRole("menuitem", { name: /Image Element/ }));
    const input = document.querySelector<HTMLInputElement>('input[type="file"]')!;
    fireEvent.change(input, { target: { files: [new File(["x"], "a.txt", { type: "text/plain" })] } });
    expect(toast.error).toHaveBeenCalledWith("Please select an image file");
    expect(api.assetsApi.uploadAsset).not.toHaveBeenCalled();
  });
});
