import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes, UNSAFE_createMemoryHistory, useLocation } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";

const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
const api = vi.hoisted(() => ({
  alertsApi: {
    getAlertTemplate: vi.fn(),
    createAlertTemplate: vi.fn(),
    updateAlertTemplate: vi.fn(),
    getAlertLiveUrl: (id: string) => `https://backend.test/api/alerts/${id}/live`,
  },
  assetsApi: { getAssets: vi.fn(), uploadAsset: vi.fn() },
  twitchApi: {},
}));
vi.mock("react-hot-toast", () => ({ default: toast }));
vi.mock("../api/endpoints", () => api);
vi.mock("../audio/assetProxy", () => ({ useAssetUrl: (s?: string) => s, loadAssetUrl: async () => null, retainAssetUrl: () => () => {}, prefetchAssets: () => {} }));

import { ConfirmDialogHost } from "../components/ui/confirm-dialog";
import { AppRouter, createGuardedHistory } from "../routing/guardedHistory";
import { AlertEditor } from "./AlertEditor";

const stored = {
  id: "a1", name: "Raid alert", eventType: "raid", canvasWidth: 600, canvasHeight: 300, duration: 3000,
  animationIn: "zoom", animationOut: "bounce", soundVolume: 40,
  data: {
    elements: [{ id: "t1", type: "text", name: "Text", x: 10, y: 10, width: 200, height: 60, content: "Hi", groupId: "g1" }],
    groups: [{ id: "g1", name: "Group 1", locked: false }],
  },
};

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

function show(path: string, client = new QueryClient({ defaultOptions: { queries: { retry: false } } })) {
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/alerts/new" element={<AlertEditor />} />
          <Route path="/alerts/:id/edit" element={<AlertEditor />} />
        </Routes>
        <Where />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return client;
}

const twoShapes = {
  ...stored,
  data: {
    elements: [
      { id: "s1", type: "shape", name: "First", x: 0, y: 0, width: 50, height: 50, zIndex: 0 },
      { id: "s2", type: "shape", name: "Second", x: 60, y: 0, width: 50, height: 50, zIndex: 1 },
    ],
    groups: [],
  },
};

const row = (id: string) => document.querySelector<HTMLElement>(`[data-element-row="${id}"]`)!;
const addFromMenu = (title: string) => {
  fireEvent.click(screen.getByRole("button", { name: "addElement" }));
  fireEvent.click(screen.getByText(title));
};
const save = () => screen.getByTestId("alert-save") as HTMLButtonElement;
const nameField = () => screen.getByTestId("alert-name") as HTMLInputElement;
const addTextByMenu = () => {
  fireEvent.contextMenu(screen.getByTestId("alert-canvas"), { clientX: 200, clientY: 100 });
  fireEvent.click(screen.getByText("Add Text"));
};

beforeEach(() => {
  vi.clearAllMocks();
  api.alertsApi.getAlertTemplate.mockResolvedValue({ data: { alertTemplate: stored } });
  api.alertsApi.createAlertTemplate.mockResolvedValue({ data: { alertTemplate: { ...stored, id: "new1" } } });
  api.alertsApi.updateAlertTemplate.mockResolvedValue({ data: {} });
  api.assetsApi.getAssets.mockResolvedValue({ data: { assets: [] } });
});

describe("AlertEditor", () => {
  it("a new template starts from the defaults, without OBS URL; Preview asks to save first", () => {
    show("/alerts/new");
    expect(nameField().value).toBe("newAlert");
    expect((screen.getByTestId("alert-event-type") as HTMLSelectElement).value).toBe("follow");
    expect(screen.getByTestId("alert-canvas").style).toMatchObject({ width: "800px", height: "200px" });
    expect(screen.queryByTestId("alert-obs-url")).toBeNull();
    fireEvent.click(screen.getByTestId("alert-preview"));
    expect(toast.error).toHaveBeenCalledWith("Save first");
  });

  it("creating: one request however often Save is pressed, the hook's toast then the editor's in its place, then the stored template's address", async () => {
    let reply: (v: unknown) => void = () => {};
    api.alertsApi.createAlertTemplate.mockReturnValue(new Promise((resolve) => (reply = resolve)));
    show("/alerts/new");
    fireEvent.change(nameField(), { target: { value: "" } });
    fireEvent.click(save());
    fireEvent.click(save());
    await waitFor(() => expect(api.alertsApi.createAlertTemplate).toHaveBeenCalled());
    fireEvent.click(save());
    await act(async () => {});
    expect(api.alertsApi.createAlertTemplate).toHaveBeenCalledTimes(1);
    expect(api.alertsApi.createAlertTemplate.mock.calls[0][0]).toStrictEqual({
      name: "", eventType: "follow", data: { elements: [], groups: [] }, canvasWidth: 800, canvasHeight: 200,
      duration: 5000, animationIn: "fade", animationOut: "fade", soundVolume: 100,
    });
    await act(async () => reply({ data: { alertTemplate: { ...stored, id: "new1" } } }));
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/alerts/new1/edit"));
    const one = { id: "alert-template-save" };
    expect(toast.success.mock.calls).toEqual([["Alert template created successfully!", one], ["Alert created!", one]]);
    await waitFor(() => expect(api.alertsApi.getAlertTemplate).toHaveBeenCalledWith("new1"));
    expect(screen.getByTestId("alert-obs-url")).toBeTruthy();
  });

  it("a template that did not load cannot be saved over; it can be tried again", async () => {
    api.alertsApi.getAlertTemplate.mockRejectedValue(new Error("Network Error"));
    show("/alerts/a1/edit");
    await screen.findByText("templateLoadFailed");
    expect(screen.queryByTestId("alert-canvas")).toBeNull();
    expect(save().disabled).toBe(true);
    fireEvent.click(save());
    expect(api.alertsApi.updateAlertTemplate).not.toHaveBeenCalled();

    api.alertsApi.getAlertTemplate.mockResolvedValue({ data: { alertTemplate: stored } });
    fireEvent.click(screen.getByRole("button", { name: "retry" }));
    await waitFor(() => expect(nameField().value).toBe("Raid alert"));
    expect(save().disabled).toBe(false);
    expect(screen.getByTestId("alert-canvas")).toBeTruthy();
  });

  it("saving a loaded template unchanged sends its groups back; the hook's toast, then the editor's in its place", async () => {
    show("/alerts/a1/edit");
    await waitFor(() => expect(nameField().value).toBe("Raid alert"));
    fireEvent.click(save());
    const one = { id: "alert-template-save" };
    await waitFor(() => expect(toast.success.mock.calls).toEqual([["Alert template updated successfully!", one], ["Alert saved!", one]]));
    const { id: _id, ...record } = stored;
    expect(api.alertsApi.updateAlertTemplate).toHaveBeenCalledWith("a1", record);
  });

  it("reopening never edits a cached copy: the stored template is waited for, and saved over nothing newer", async () => {
    let reply: (v: unknown) => void = () => {};
    api.alertsApi.getAlertTemplate.mockReturnValue(new Promise((resolve) => (reply = resolve)));
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    // What an earlier visit left in the cache, before the template was changed elsewhere.
    client.setQueryData(["alertTemplate", "a1"], { ...stored, name: "Old copy", data: { elements: [], groups: [] } });
    show("/alerts/a1/edit", client);
    await act(async () => {});
    expect(screen.queryByTestId("alert-canvas")).toBeNull();
    fireEvent.change(nameField(), { target: { value: "Typed early" } });
    fireEvent.click(save());
    await act(async () => reply({ data: { alertTemplate: stored } }));
    await waitFor(() => expect(screen.getByTestId("alert-canvas")).toBeTruthy());
    fireEvent.click(save());
    await waitFor(() => expect(api.alertsApi.updateAlertTemplate).toHaveBeenCalledTimes(1));
    const { id: _id, ...record } = stored;
    expect(api.alertsApi.updateAlertTemplate).toHaveBeenCalledWith("a1", record);
  });

  it("while the template loads nothing can be edited; what arrives is shown as stored", async () => {
    let reply: (v: unknown) => void = () => {};
    api.alertsApi.getAlertTemplate.mockReturnValue(new Promise((resolve) => (reply = resolve)));
    show("/alerts/a1/edit");
    const settings = screen.getByTestId("alert-settings");
    const add = screen.getByRole("button", { name: "addElement" });
    const live = [nameField(), screen.getByTestId("alert-event-type"), add, ...settings.querySelectorAll("input, select, button")];
    expect(live.filter((c) => !c.matches(":disabled"))).toEqual([]);
    fireEvent.change(nameField(), { target: { value: "Typed early" } });
    fireEvent.click(add);
    expect(screen.queryByText("Text Element")).toBeNull();
    await act(async () => reply({ data: { alertTemplate: stored } }));
    await waitFor(() => expect(nameField().value).toBe("Raid alert"));
    expect([nameField().disabled, add.matches(":disabled"), (screen.getByTestId("alert-event-type") as HTMLSelectElement).value]).toEqual([false, false, "raid"]);
  });

  it("the refetch after a save keeps what was typed while the save ran", async () => {
    let reply: (v: unknown) => void = () => {};
    show("/alerts/a1/edit");
    await waitFor(() => expect(nameField().value).toBe("Raid alert"));
    api.alertsApi.updateAlertTemplate.mockReturnValue(new Promise((resolve) => (reply = resolve)));
    fireEvent.change(nameField(), { target: { value: "Saved name" } });
    fireEvent.click(save());
    fireEvent.change(nameField(), { target: { value: "Typed meanwhile" } });
    api.alertsApi.getAlertTemplate.mockResolvedValue({ data: { alertTemplate: { ...stored, name: "Saved name" } } });
    await act(async () => reply({ data: {} }));
    await waitFor(() => expect(api.alertsApi.getAlertTemplate).toHaveBeenCalledTimes(2));
    await act(async () => {});
    expect(nameField().value).toBe("Typed meanwhile");
  });

  it("Ctrl+Z and Ctrl+Y undo and redo on the page, not from the name field; Shift does nothing", async () => {
    show("/alerts/a1/edit");
    await waitFor(() => expect(nameField().value).toBe("Raid alert"));
    addTextByMenu(); // no snapshot
    fireEvent.contextMenu(screen.getByTestId("alert-canvas"), { clientX: 300, clientY: 150 });
    fireEvent.click(screen.getByText("Add Shape"));
    const element = () => screen.getAllByTestId("alert-element").at(-1)!;
    fireEvent.mouseDown(element(), { clientX: 230, clientY: 110 });
    fireEvent.mouseUp(window); // records the three elements
    expect(screen.getAllByTestId("alert-element")).toHaveLength(3);
    fireEvent.keyDown(window, { key: "Z", ctrlKey: true, shiftKey: true });
    fireEvent.keyDown(nameField(), { key: "z", ctrlKey: true });
    expect(screen.getAllByTestId("alert-element")).toHaveLength(3);
    fireEvent.keyDown(window, { key: "z", ctrlKey: true });
    expect(screen.getAllByTestId("alert-element")).toHaveLength(1);
    fireEvent.keyDown(window, { key: "y", metaKey: true });
    expect(screen.getAllByTestId("alert-element")).toHaveLength(3);
  });

  it("text typed into Text Content survives Ctrl+Z in the field, and undo then redo on the page", async () => {
    show("/alerts/a1/edit");
    await waitFor(() => expect(nameField().value).toBe("Raid alert"));
    fireEvent.mouseDown(screen.getByTestId("alert-element"), { clientX: 20, clientY: 20 });
    fireEvent.mouseUp(window);
    const area = screen.getByText("Text Content").parentElement!.querySelector("textarea")!;
    area.focus();
    for (const typed of ["Hi!", "Hi!!", "Hi!!!"]) fireEvent.change(area, { target: { value: typed } });
    fireEvent.keyDown(area, { key: "z", ctrlKey: true });
    fireEvent.keyDown(area, { key: "y", ctrlKey: true });
    expect(screen.getAllByTestId("alert-element").map((e) => e.textContent)).toEqual(["Hi!!!"]);
    area.blur();
    fireEvent.keyDown(window, { key: "z", ctrlKey: true });
    expect(screen.getAllByTestId("alert-element").map((e) => e.textContent)).toEqual(["Hi"]);
    fireEvent.keyDown(window, { key: "y", ctrlKey: true });
    expect(screen.getAllByTestId("alert-element").map((e) => e.textContent)).toEqual(["Hi!!!"]);
  });

  it.each([
    ["Canvas Height", "10", 50],
    ["Canvas Width", "42", 100],
    ["Duration (ms)", "200", 1000],
  ])("typing %s %s stores %d once the field is left", async (label, typed, expected) => {
    show("/alerts/new");
    const field = screen.getByText(label).parentElement!.querySelector("input")!;
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);
    expect(field.value).toBe(String(expected));
  });

  it("the layers panel adds at (20, 20) and keeps a selected group; a group header shows the group's members", async () => {
    show("/alerts/a1/edit");
    await waitFor(() => expect(nameField().value).toBe("Raid alert"));
    expect(screen.getByTestId("group-block").dataset.groupId).toBe("g1");
    fireEvent.click(screen.getByTestId("group-header"));
    addFromMenu("Text Element");
    const added = screen.getAllByTestId("alert-element").at(-1)!;
    expect(added.style).toMatchObject({ left: "20px", top: "20px", width: "200px", height: "60px" });
    // The group stays selected, so the properties panel still edits the group.
    expect(screen.getByText("Lock Group")).toBeTruthy();
  });

  it("deleting a loaded element in the layers panel and pressing Ctrl+Z brings it back with no selection", async () => {
    api.alertsApi.getAlertTemplate.mockResolvedValue({ data: { alertTemplate: twoShapes } });
    show("/alerts/a1/edit");
    await waitFor(() => expect(row("s1")).toBeTruthy());
    fireEvent.click(row("s2"));
    fireEvent.click(row("s1").querySelectorAll("button")[1]);
    expect(row("s1")).toBeNull();
    fireEvent.keyDown(window, { key: "z", ctrlKey: true });
    expect(row("s1")).toBeTruthy();
    expect(screen.getAllByTestId("alert-element").some((e) => e.dataset.selected)).toBe(false);
    expect(screen.getByTestId("alert-settings")).toBeTruthy();
  });

  it("Group Selected makes an unlocked group of the picked elements, one undo step per member", async () => {
    api.alertsApi.getAlertTemplate.mockResolvedValue({ data: { alertTemplate: twoShapes } });
    show("/alerts/a1/edit");
    await waitFor(() => expect(row("s1")).toBeTruthy());
    fireEvent.click(row("s1"));
    fireEvent.click(row("s2"), { ctrlKey: true });
    fireEvent.click(screen.getByText("Group Selected"));
    expect(screen.getByTestId("group-block")).toBeTruthy();
    fireEvent.click(save());
    await waitFor(() => expect(api.alertsApi.updateAlertTemplate).toHaveBeenCalled());
    const sent = api.alertsApi.updateAlertTemplate.mock.calls[0][1].data;
    expect(sent.groups).toEqual([{ id: expect.stringMatching(/^group-\d+$/), name: "Group 1", locked: false }]);
    expect(sent.elements.map((e: { groupId?: string }) => e.groupId)).toEqual([sent.groups[0].id, sent.groups[0].id]);
    fireEvent.keyDown(window, { key: "z", ctrlKey: true }); // the first member alone is in the group
    expect(screen.getByTestId("group-block")).toBeTruthy();
    fireEvent.keyDown(window, { key: "z", ctrlKey: true });
    expect(screen.queryByTestId("group-block")).toBeNull();
  });

  it("an uploaded picture becomes the selected image's source; the same file can be chosen again", async () => {
    api.assetsApi.uploadAsset.mockResolvedValue({ data: { asset: { id: "up1" } } });
    show("/alerts/new");
    addFromMenu("Image Element");
    const input = screen.getByTestId("image-upload") as HTMLInputElement;
    const file = new File(["x"], "logo.png", { type: "image/png" });
    fireEvent.change(input, { target: { files: [file] } });
    expect(input.value).toBe("");
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Image uploaded!"));
    expect(api.assetsApi.uploadAsset).toHaveBeenCalledWith(file);
    expect(screen.getAllByTestId("alert-element")[0].querySelector("img")?.getAttribute("src")).toBe("/api/assets/up1/file");
  });
});

describe("AlertEditor, leaving", () => {
  // The app's own router, which holds a navigation while the editor asks.
  function showGuarded(path: string) {
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    const history = createGuardedHistory(UNSAFE_createMemoryHistory({ initialEntries: [path], v5Compat: true }));
    render(
      <QueryClientProvider client={client}>
        <AppRouter history={history}>
          <Routes>
            <Route path="/alerts" element={<p>Alerts page</p>} />
            <Route path="/alerts/new" element={<AlertEditor />} />
            <Route path="/alerts/:id/edit" element={<AlertEditor />} />
          </Routes>
          <Where />
        </AppRouter>
        <ConfirmDialogHost />
      </QueryClientProvider>,
    );
  }
  const back = () => screen.getByRole("link", { name: "title" });
  const unloadHeld = () => {
    const e = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  };
  const dragText = () => {
    const box = screen.getAllByTestId("alert-element")[0];
    fireEvent.mouseDown(box, { button: 0, clientX: 20, clientY: 20 });
    fireEvent.mouseMove(window, { clientX: 80, clientY: 40 });
    fireEvent.mouseUp(window);
  };

  it("asks before an unsaved move is left behind, stays when told to, and leaves when told to", async () => {
    showGuarded("/alerts/a1/edit");
    await screen.findAllByTestId("alert-element");
    expect(unloadHeld()).toBe(false);
    dragText();
    expect(unloadHeld()).toBe(true);

    fireEvent.click(back());
    const ask = await screen.findByTestId("confirm-dialog");
    expect(ask.textContent).toContain("unsavedChangesMessage");
    fireEvent.click(screen.getByRole("button", { name: "stayInEditor" }));
    await waitFor(() => expect(screen.queryByTestId("confirm-dialog")).toBeNull());
    expect(screen.getByTestId("where").textContent).toBe("/alerts/a1/edit");

    fireEvent.click(back());
    fireEvent.click(await screen.findByRole("button", { name: "leaveWithoutSaving" }));
    await screen.findByText("Alerts page");
  });

  it.each([
    ["an untouched template whose picture reports its size", false],
    ["a saved move", true],
  ])("leaves without asking: %s", async (_label, moveAndSave) => {
    const picture = { id: "i1", type: "image", name: "Logo", x: 0, y: 0, width: 100, height: 100, src: "https://cdn.test/logo.png" };
    api.alertsApi.getAlertTemplate.mockResolvedValue({ data: { alertTemplate: { ...stored, data: { elements: [...stored.data.elements, picture] } } } });
    showGuarded("/alerts/a1/edit");
    await screen.findAllByTestId("alert-element");
    const img = document.querySelector("img")!;
    Object.defineProperties(img, { naturalWidth: { value: 640 }, naturalHeight: { value: 320 }, complete: { value: true } });
    fireEvent.load(img);
    if (moveAndSave) {
      dragText();
      fireEvent.click(save());
      await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Alert saved!", { id: "alert-template-save" }));
    }
    expect(unloadHeld()).toBe(false);
    fireEvent.click(back());
    await screen.findByText("Alerts page");
    expect(screen.queryByTestId("confirm-dialog")).toBeNull();
  });

  it("creating a template moves on to its stored address without asking", async () => {
    showGuarded("/alerts/new");
    addFromMenu("Text Element");
    fireEvent.click(save());
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/alerts/new1/edit"));
    expect(screen.queryByTestId("confirm-dialog")).toBeNull();
  });
});
