import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";

const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
const api = vi.hoisted(() => ({
  projectsApi: { getProjects: vi.fn() },
  overlaysApi: { createOverlay: vi.fn() },
  templatesApi: { getTemplates: vi.fn(), createTemplate: vi.fn(), updateTemplate: vi.fn(), deleteTemplate: vi.fn() },
  assetsApi: {},
}));
const confirmDialog = vi.hoisted(() => vi.fn());
vi.mock("react-hot-toast", () => ({ default: toast }));
vi.mock("../api/endpoints", () => api);
vi.mock("../components/ui/confirm-dialog", () => ({ confirmDialog }));
vi.mock("../auth/useCurrentUser", () => ({ useCurrentUser: () => ({ data: null }) }));
vi.mock("../auth/useLogout", () => ({ useLogout: () => vi.fn() }));
vi.mock("../desktop/useDesktopSettings", () => ({ useDesktopSettings: () => ({ updateStatus: "idle", updateVersion: "" }) }));

import { Header } from "../layout/Header";
import { HeaderProvider } from "../layout/HeaderProvider";
import { TemplatesPage } from "./TemplatesPage";

// Whole screens with the header render slowly on a busy machine.
configure({ asyncUtilTimeout: 5000 });

const templates = [
  { id: "t1", name: "Intro", description: "Opening scene", isPublic: true, updatedAt: "2024-05-01", data: { elements: [], groups: [] } },
  { id: "t2", name: "Bare" },
];

function show() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <HeaderProvider>
        <MemoryRouter initialEntries={["/templates"]}>
          <Header />
          <Routes>
            <Route path="/templates" element={<TemplatesPage />} />
            <Route path="/projects/:id" element={<p>project page</p>} />
          </Routes>
        </MemoryRouter>
      </HeaderProvider>
    </QueryClientProvider>,
  );
}

const card = async (name: string) => (await screen.findByText(name)).closest<HTMLElement>('[data-testid="template-card"]')!;
const dialog = () => screen.getByRole("dialog");
const createField = () => within(dialog()).getByPlaceholderText("templateName");

beforeEach(() => {
  vi.clearAllMocks();
  api.templatesApi.getTemplates.mockResolvedValue({ data: { templates } });
  api.projectsApi.getProjects.mockResolvedValue({ data: { projects: [{ id: "p1", name: "Stream", createdAt: "", updatedAt: "" }] } });
  for (const fn of [api.templatesApi.createTemplate, api.templatesApi.updateTemplate, api.templatesApi.deleteTemplate, api.overlaysApi.createOverlay])
    fn.mockResolvedValue({ data: {} });
});

describe("TemplatesPage", () => {
  it("lists the templates in order, then the create card", async () => {
    show();
    await card("Bare");
    const cards = screen.getAllByTestId(/^template-(card|create-card)$/);
    expect(cards.map((c) => c.dataset.testid)).toEqual(["template-card", "template-card", "template-create-card"]);
    expect(within(await card("Intro")).getByText("public")).toBeTruthy();
    expect(within(await card("Bare")).queryByText("public")).toBeNull();
    expect(within(await card("Bare")).getByText("noDescription")).toBeTruthy();
  });

  it.each([
    ["Escape keeps", (field: HTMLElement) => fireEvent.keyDown(field, { key: "Escape" }), "Draft"],
    ["Cancel clears", () => fireEvent.click(within(dialog()).getByText("cancel")), ""],
  ])("create: %s the typed name for the next opening", async (_, close, expected) => {
    show();
    fireEvent.click(await screen.findByTestId("template-create-card"));
    fireEvent.change(createField(), { target: { value: "Draft" } });
    close(createField());
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    fireEvent.click(screen.getByTestId("template-create-card"));
    expect(createField()).toHaveProperty("value", expected);
  });

  it("create: Enter with only spaces does nothing; a name is sent trimmed and closes the dialog", async () => {
    show();
    fireEvent.click(await screen.findByTestId("template-create-card"));
    fireEvent.change(createField(), { target: { value: "   " } });
    fireEvent.keyDown(createField(), { key: "Enter" });
    expect(within(dialog()).getByText("create").closest("button")).toHaveProperty("disabled", true);
    expect(api.templatesApi.createTemplate).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeTruthy();

    fireEvent.change(createField(), { target: { value: "  Outro " } });
    fireEvent.keyDown(createField(), { key: "Enter" });
    await waitFor(() => expect(api.templatesApi.createTemplate).toHaveBeenCalledWith({ name: "Outro", data: { elements: [], groups: [] } }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("edit: sends trimmed fields without an emptied description and closes", async () => {
    show();
    fireEvent.click(within(await card("Intro")).getByTestId("template-edit"));
    const field = within(dialog()).getByPlaceholderText("templateName");
    expect(field).toHaveProperty("value", "Intro");
    fireEvent.change(within(dialog()).getByPlaceholderText("optionalDescription"), { target: { value: "  " } });
    fireEvent.click(within(dialog()).getByLabelText("publicTemplate"));
    fireEvent.change(field, { target: { value: " " } });
    expect(within(dialog()).getByText("save").closest("button")).toHaveProperty("disabled", true);
    fireEvent.change(field, { target: { value: " Intro 2 " } });
    fireEvent.click(within(dialog()).getByText("save"));
    await waitFor(() => expect(api.templatesApi.updateTemplate).toHaveBeenCalledWith("t1", { name: "Intro 2", isPublic: false }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("add to project: a template without data becomes an empty overlay, then the project opens", async () => {
    show();
    fireEvent.click(within(await card("Bare")).getByTestId("template-add-to-project"));
    fireEvent.click(await within(dialog()).findByText("Stream"));
    await screen.findByText("project page");
    expect(api.overlaysApi.createOverlay).toHaveBeenCalledWith("p1", {
      name: "Bare", canvasWidth: 1920, canvasHeight: 1080, data: { elements: [], groups: [] },
    });
    expect(toast.success).toHaveBeenCalledWith("overlayCreated");
  });

  it("add to project: a failure says so and keeps the dialog open", async () => {
    api.overlaysApi.createOverlay.mockRejectedValue(new Error("HTTP 500"));
    show();
    fireEvent.click(within(await card("Intro")).getByTestId("template-add-to-project"));
    fireEvent.click(await within(dialog()).findByText("Stream"));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("overlayCreateFailed"));
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(screen.queryByText("project page")).toBeNull();
  });

  it.each([
    [false, 0],
    [true, 1],
  ])("delete asks first (consent %s sends %s requests)", async (consent, calls) => {
    confirmDialog.mockResolvedValue(consent);
    show();
    fireEvent.click(within(await card("Intro")).getByTestId("template-delete"));
    expect(confirmDialog).toHaveBeenCalledWith({ message: "deleteConfirm", destructive: true });
    await waitFor(() => expect(api.templatesApi.deleteTemplate).toHaveBeenCalledTimes(calls));
  });

  it.each([
    ["the filter alone", "", "private", ["Bare"]],
    ["a search in the description, any case", "OPENING", "all", ["Intro"]],
    ["a search and a filter that exclude each other", "intro", "private", []],
    ["regular-expression characters as plain text", ".*", "all", []],
  ])("the header's controls narrow the cards: %s", async (_, term, filter, shown) => {
    show();
    await card("Bare");
    const header = screen.getByRole("banner");
    fireEvent.change(within(header).getByPlaceholderText("searchTemplates"), { target: { value: term } });
    fireEvent.change(within(header).getByRole("combobox"), { target: { value: filter } });
    expect(within(header).getByRole("combobox")).toHaveProperty("value", filter);
    const names = screen.queryAllByTestId("template-card").map((c) => within(c).getByRole("heading").textContent);
    expect(names).toEqual(shown);
  });

  it("preview shows the template's name and closes", async () => {
    show();
    fireEvent.click(within(await card("Intro")).getByTestId("template-preview"));
    expect(within(dialog()).getByText("Intro")).toBeTruthy();
    expect(within(dialog()).getByTestId("overlay-preview")).toBeTruthy();
    fireEvent.click(within(dialog()).getAllByText("close")[0]);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });
});
