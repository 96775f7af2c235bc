import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";

const api = vi.hoisted(() => ({
  projectsApi: { getProjects: vi.fn(), createProject: vi.fn() },
  templatesApi: { getTemplates: vi.fn() },
  assetsApi: { getAssets: vi.fn() },
  overlaysApi: {},
}));
vi.mock("../api/endpoints", () => api);
vi.mock("../audio/assetProxy", () => ({ prefetchAssets: vi.fn() }));

import { DashboardPage } from "./DashboardPage";

const unauthorized = () => Object.assign(new Error("HTTP 401"), { response: { status: 401, data: { error: { message: "Unauthorized" } } } });
const project = (id: string, overlays: number) => ({
  id,
  name: `P ${id}`,
  createdAt: "2024-05-01T10:00:00.000Z",
  updatedAt: "2024-05-01T10:00:00.000Z",
  overlays: Array.from({ length: overlays }, (_, i) => ({ id: `${id}-${i}`, name: "o" })),
});

function show() {
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <MemoryRouter>
        <DashboardPage />
      </MemoryRouter>
    </QueryClientProvider>,
  );
}
const stat = (label: string) => screen.getByTestId(`stat-${label}`).textContent;

beforeEach(() => {
  api.projectsApi.getProjects.mockReset().mockResolvedValue({ data: { projects: [project("a", 2), project("b", 1)] } });
  api.templatesApi.getTemplates.mockReset().mockResolvedValue({ data: { templates: [{ id: "t" }] } });
  api.assetsApi.getAssets.mockReset().mockResolvedValue({ data: { assets: [] } });
});

describe("DashboardPage", () => {
  it("counts what it loaded", async () => {
    show();
    await waitFor(() => expect(stat("projects")).toBe("2"));
    expect([stat("overlays"), stat("templates"), stat("assets")]).toEqual(["3", "1", "0"]);
  });

  it("a refused session shows the failure and dashes, not zeros and 'no projects'; retry loads again", async () => {
    api.projectsApi.getProjects.mockRejectedValueOnce(unauthorized());
    api.templatesApi.getTemplates.mockRejectedValueOnce(unauthorized());
    show();
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("Unauthorized");
    await waitFor(() => expect([stat("projects"), stat("overlays"), stat("templates")]).toEqual(["–", "–", "–"]));
    expect(stat("assets")).toBe("0");
    expect(screen.queryByText("noProjectsYet")).toBeNull();

    fireEvent.click(within(alert).getByRole("button", { name: "retry" }));
    await waitFor(() => expect(stat("projects")).toBe("2"));
    expect(stat("templates")).toBe("1");
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
