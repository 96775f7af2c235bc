import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";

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
import { TooltipProvider } from "../components/ui/tooltip";
import { ProjectPage } from "./ProjectPage";

const overlay = (id: string, name: string) => ({
  id,
  name,
  isActive: false,
  canvasWidth: 1920,
  canvasHeight: 1080,
  updatedAt: "2024-05-01T10:00:00.000Z",
});
const PROJECT = {
  id: "p1",
  name: "Stream",
  description: "",
  createdAt: "2024-05-01T10:00:00.000Z",
  updatedAt: "2024-05-02T10:00:00.000Z",
  overlays: [overlay("o1", "Webcam"), overlay("o2", "Chat")],
};

function show() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <TooltipProvider>
        <MemoryRouter initialEntries={["/projects/p1"]}>
          <Routes>
            <Route path="/projects/:id" element={<ProjectPage />} />
          </Routes>
          <ConfirmDialogHost />
        </MemoryRouter>
      </TooltipProvider>
    </QueryClientProvider>,
  );
}

const row = async (name: string) => (await screen.findByText(name)).closest("li")!;

beforeEach(() => {
  localStorage.clear();
  api.projectsApi.getProject.mockReset().mockResolvedValue({ data: { project: PROJECT } });
  api.overlaysApi.deleteOverlay.mockReset().mockResolvedValue({ data: {} });
});

describe("ProjectPage", () => {
  it.each([
    ["cancel", 0],
    ["delete", 1],
  ])("deleting an overlay asks in the app's dialog first (%s sends %s requests)", async (answer, calls) => {
    const confirm = vi.spyOn(window, "confirm");
    show();
    fireEvent.click(within(await row("Chat")).getByRole("button", { name: "delete" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(dialog.textContent).toContain("deleteOverlayConfirm");
    fireEvent.click(within(dialog).getByRole("button", { name: answer }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(api.overlaysApi.deleteOverlay).toHaveBeenCalledTimes(calls);
    if (calls) expect(api.overlaysApi.deleteOverlay).toHaveBeenCalledWith("o2");
    expect(confirm).not.toHaveBeenCalled();
  });
});
