import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import i18next, { type i18n as I18n } from "i18next";
import type { ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
const api = vi.hoisted(() => ({
  projectsApi: { getProjects: vi.fn(), createProject: vi.fn(), updateProject: vi.fn(), deleteProject: vi.fn() },
  overlaysApi: {},
  templatesApi: {},
}));
vi.mock("react-hot-toast", () => ({ default: toast }));
vi.mock("../api/endpoints", () => api);
vi.mock("../api/client", async (orig) => ({ ...(await orig()), getApiBaseUrl: () => "https://backend.test" }));

import deCommon from "../locales/de/common.json";
import deProjects from "../locales/de/projects.json";
import { ConfirmDialogHost } from "../components/ui/confirm-dialog";
import { ProjectsPage } from "./ProjectsPage";

const project = (id: string, name: string) => ({ id, name, description: "", createdAt: "2024-05-01", updatedAt: "2024-05-01" });

function show(i18n?: I18n) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const page = (
    <MemoryRouter>
      <ProjectsPage />
      <ConfirmDialogHost />
    </MemoryRouter>
  );
  const translated = (children: ReactNode) => (i18n ? <I18nextProvider i18n={i18n}>{children}</I18nextProvider> : children);
  render(<QueryClientProvider client={client}>{translated(page)}</QueryClientProvider>);
}

async function german() {
  const instance = i18next.createInstance();
  // Handed over by the provider only: registering it globally would translate the other tests too.
  await instance.init({
    lng: "de",
    ns: ["projects", "common"],
    defaultNS: "common",
    resources: { de: { common: deCommon, projects: deProjects } },
    react: { useSuspense: false },
  });
  return instance;
}

beforeEach(() => {
  for (const fn of Object.values(api.projectsApi)) fn.mockReset();
  api.projectsApi.getProjects.mockResolvedValue({ data: { projects: [project("p1", "One"), project("p2", "Two")] } });
  api.projectsApi.updateProject.mockResolvedValue({ data: {} });
  api.projectsApi.deleteProject.mockResolvedValue({ data: {} });
  toast.success.mockReset();
  toast.error.mockReset();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const card = async (name: string) => (await screen.findByText(name)).closest<HTMLElement>('[data-testid="project-card"]')!;

describe("ProjectsPage", () => {
  it("renames in place: Enter sends the text as typed, one card at a time", async () => {
    show();
    fireEvent.click(within(await card("One")).getByLabelText("rename"));
    fireEvent.click(within(await card("Two")).getByLabelText("rename"));
    expect(screen.getAllByRole("textbox")).toHaveLength(1);
    const field = screen.getByRole("textbox");
    expect(field).toHaveProperty("value", "Two");
    fireEvent.change(field, { target: { value: "  Renamed " } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(api.projectsApi.updateProject).toHaveBeenCalledWith("p2", { name: "  Renamed " }));
    expect(screen.queryByRole("textbox")).toBeNull();
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Project updated successfully!"));
  });

  it("Escape leaves rename mode without sending", async () => {
    show();
    fireEvent.click(within(await card("One")).getByLabelText("rename"));
    fireEvent.keyDown(screen.getByRole("textbox"), { key: "Escape" });
    expect(screen.queryByRole("textbox")).toBeNull();
    expect(api.projectsApi.updateProject).not.toHaveBeenCalled();
  });

  it.each([
    ["cancel", 0],
    ["delete", 1],
  ])("delete asks in the app's dialog first (%s sends %s requests)", async (answer, calls) => {
    const confirm = vi.spyOn(window, "confirm");
    show();
    fireEvent.click(within(await card("One")).getByLabelText("delete"));
    const dialog = await screen.findByRole("alertdialog");
    expect(dialog.textContent).toContain("deleteConfirm");
    fireEvent.click(within(dialog).getByRole("button", { name: answer }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(api.projectsApi.deleteProject).toHaveBeenCalledTimes(calls);
    if (calls) expect(api.projectsApi.deleteProject).toHaveBeenCalledWith("p1");
    expect(confirm).not.toHaveBeenCalled();
  });

  it("a failed list shows the failure with a retry, never the empty state", async () => {
    api.projectsApi.getProjects.mockRejectedValueOnce(Object.assign(new Error("Network Error: down"), { response: undefined }));
    show();
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("loadFailed");
    expect(screen.queryByText("noProjectsYet")).toBeNull();
    fireEvent.click(within(alert).getByRole("button", { name: "retry" }));
    expect(await card("One")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("speaks German in German: date form, plural, labels of the icon buttons", async () => {
    const overlays = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `o${i}`, name: "o" }));
    api.projectsApi.getProjects.mockResolvedValue({
      data: {
        projects: [
          { ...project("p1", "Eins"), updatedAt: "2024-05-01T12:00:00.000Z", overlays: overlays(1) },
          { ...project("p2", "Zwei"), overlays: overlays(2) },
        ],
      },
    });
    show(await german());
    const one = await card("Eins");
    expect(one.textContent).toContain("1 Overlay");
    expect(one.textContent).not.toContain("1 Overlays");
    expect((await card("Zwei")).textContent).toContain("2 Overlays");
    expect(one.textContent).toContain("Aktualisiert 01.05.2024");
    for (const name of ["Umbenennen", "Löschen"]) expect(within(one).getByRole("button", { name })).toBeTruthy();
  });

  it("a failed rename shows the backend's message when it sends one", async () => {
    api.projectsApi.updateProject.mockRejectedValue(
      Object.assign(new Error("HTTP 400"), { response: { status: 400, data: { error: { message: "Name taken" } } } }),
    );
    show();
    fireEvent.click(within(await card("One")).getByLabelText("rename"));
    fireEvent.keyDown(screen.getByRole("textbox"), { key: "Enter" });
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Name taken"));
  });
});
