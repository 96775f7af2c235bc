import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
const api = vi.hoisted(() => ({
  projectsApi: { getProject: vi.fn(), updateProject: vi.fn() },
  overlaysApi: { deleteOverlay: vi.fn() },
  templatesApi: {},
}));
vi.mock("react-hot-toast", () => ({ default: toast }));
vi.mock("../api/endpoints", () => api);
vi.mock("../api/client", async (orig) => ({ ...(await orig()), getApiBaseUrl: () => "https://backend.test" }));

import { ConfirmDialogHost } from "../components/ui/confirm-dialog";
import { ProjectPage } from "./ProjectPage";

const overlay = (id: string) => ({ id, name: `Overlay ${id}`, canvasWidth: 1920, canvasHeight: 1080, updatedAt: "2024-05-01" });
const PROJECT = {
  id: "p1",
  name: "My project",
  createdAt: "2024-05-01",
  updatedAt: "2024-05-02",
  overlays: [overlay("o1"), overlay("o2")],
  settings: { twitchUserId: "111", theme: "dark" },
};

function show(project: object) {
  api.projectsApi.getProject.mockResolvedValue({ data: { project } });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={["/projects/p1"]}>
        <Routes>
          <Route path="/projects/:id" element={<ProjectPage />} />
        </Routes>
        <ConfirmDialogHost />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return screen.findByRole("heading", { name: "My project" });
}
const field = () => screen.getByPlaceholderText("e.g. 123456789") as HTMLInputElement;

beforeEach(() => {
  localStorage.clear();
  api.projectsApi.updateProject.mockReset().mockResolvedValue({ data: {} });
  api.overlaysApi.deleteOverlay.mockReset().mockResolvedValue({ data: {} });
  vi.spyOn(window, "open").mockReturnValue(null);
});
afterEach(() => vi.restoreAllMocks());

describe("ProjectPage settings panel", () => {
  it.each([
    ["the project's own id", { twitchUserId: "111" }, "999", "111"],
    ["the user's id when the project has none", { theme: "dark" }, "999", "999"],
    ["the user's id when the project's is empty", { twitchUserId: "" }, "999", "999"],
    ["nothing when neither has one", undefined, undefined, ""],
  ])("opens with %s", async (_what, settings, userId, expected) => {
    localStorage.setItem("user", JSON.stringify({ id: "u", twitchUserId: userId }));
    await show({ ...PROJECT, settings });
    fireEvent.click(screen.getByRole("button", { name: "settings" }));
    expect(field().value).toBe(expected);
  });

  it.each([
    ["a new id", "222", { twitchUserId: "222", theme: "dark" }],
    ["an empty field", "", { theme: "dark" }],
  ])("saving %s keeps the other settings keys and closes at once", async (_what, typed, sent) => {
    await show(PROJECT);
    fireEvent.click(screen.getByRole("button", { name: "projectSettingsBtn" }));
    fireEvent.change(field(), { target: { value: typed } });
    fireEvent.click(screen.getByRole("button", { name: "saveSettings" }));
    expect(screen.queryByPlaceholderText("e.g. 123456789")).toBeNull();
    await waitFor(() => expect(api.projectsApi.updateProject).toHaveBeenCalledWith("p1", { settings: sent }));
  });

  it("cancelling sends nothing", async () => {
    await show(PROJECT);
    fireEvent.click(screen.getByRole("button", { name: "settings" }));
    fireEvent.change(field(), { target: { value: "333" } });
    fireEvent.click(screen.getByRole("button", { name: "cancel" }));
    expect(screen.queryByPlaceholderText("e.g. 123456789")).toBeNull();
    expect(api.projectsApi.updateProject).not.toHaveBeenCalled();
  });
});

const httpError = (status: number) => Object.assign(new Error(`HTTP ${status}`), { response: { status, data: "" } });

describe("ProjectPage loading", () => {
  it("a project the backend does not know is not found, with nothing to retry", async () => {
    api.projectsApi.getProject.mockRejectedValueOnce(httpError(404));
    show(PROJECT).catch(() => undefined); // its heading never comes
    expect(await screen.findByText("projectNotFound")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "retry" })).toBeNull();
  });

  it("any other failure offers a retry that shows the project", async () => {
    api.projectsApi.getProject.mockRejectedValueOnce(httpError(502));
    const loaded = show(PROJECT);
    const alert = await screen.findByRole("alert");
    expect(screen.queryByText("projectNotFound")).toBeNull();
    fireEvent.click(within(alert).getByRole("button", { name: "retry" }));
    await loaded;
  });
});

describe("ProjectPage overlays", () => {
  it("shows an overlay's change time as a date and time, not as the raw ISO text", async () => {
    await show({ ...PROJECT, overlays: [{ ...overlay("o1"), updatedAt: "2024-05-01T10:00:00.000Z" }] });
    const text = within(screen.getByTestId("overlay-list")).getByRole("listitem").textContent!;
    expect(text).not.toContain("2024-05-01T10:00:00.000Z");
    expect(text).toMatch(/01\.05\.2024, \d\d:00/);
  });

  it("Preview All opens each overlay's viewer on the backend, one window each, in list order", async () => {
    await show(PROJECT);
    fireEvent.click(screen.getByRole("button", { name: "previewAll" }));
    expect(vi.mocked(window.open).mock.calls).toEqual([
      ["https://backend.test/api/overlays/o1/live", "_blank", "width=1920,height=1080"],
      ["https://backend.test/api/overlays/o2/live", "_blank", "width=1920,height=1080"],
    ]);
  });

  it("Preview All on a project without overlays opens nothing", async () => {
    await show({ ...PROJECT, overlays: undefined });
    fireEvent.click(screen.getByRole("button", { name: "previewAll" }));
    expect(window.open).not.toHaveBeenCalled();
  });

  it.each([
    ["cancel", 0],
    ["delete", 1],
  ])("deleting an overlay asks first (%s sends %i requests)", async (answer, calls) => {
    await show(PROJECT);
    const rows = within(screen.getByTestId("overlay-list")).getAllByRole("listitem");
    fireEvent.click(within(rows[1]).getByRole("button", { name: "delete" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(dialog.textContent).toContain("deleteOverlayConfirm");
    fireEvent.click(within(dialog).getByRole("button", { name: answer }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    await waitFor(() => expect(api.overlaysApi.deleteOverlay).toHaveBeenCalledTimes(calls));
    if (calls) expect(api.overlaysApi.deleteOverlay).toHaveBeenCalledWith("o2");
  });
});
