import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import toast, { Toaster } from "react-hot-toast";
import { MemoryRouter, Route, Routes } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";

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
vi.mock("../api/endpoints", () => api);
vi.mock("../audio/assetProxy", () => ({ useAssetUrl: (s?: string) => s, loadAssetUrl: async () => null, retainAssetUrl: () => () => {}, prefetchAssets: () => {} }));

import { AlertEditor } from "./AlertEditor";

const stored = {
  id: "a1", name: "Raid alert", eventType: "raid", canvasWidth: 600, canvasHeight: 300, duration: 3000,
  animationIn: "zoom", animationOut: "bounce", soundVolume: 40, data: { elements: [], groups: [] },
};

function show(path: string) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <Toaster />
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/alerts/new" element={<AlertEditor />} />
          <Route path="/alerts/:id/edit" element={<AlertEditor />} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const shownToasts = () => screen.queryAllByRole("status").map((t) => t.textContent);

beforeEach(() => {
  vi.clearAllMocks();
  toast.remove();
  // The toaster asks whether motion is reduced.
  window.matchMedia ??= ((query: string) => ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
  api.alertsApi.getAlertTemplate.mockResolvedValue({ data: { alertTemplate: stored } });
  api.alertsApi.createAlertTemplate.mockResolvedValue({ data: { alertTemplate: stored } });
  api.alertsApi.updateAlertTemplate.mockResolvedValue({ data: {} });
  api.assetsApi.getAssets.mockResolvedValue({ data: { assets: [] } });
});

describe("alert editor toasts", () => {
  it.each([
    ["creating", "/alerts/new", "Alert created!"],
    ["saving", "/alerts/a1/edit", "Alert saved!"],
  ])("%s shows one toast, not two stacked over the toolbar", async (_, path, text) => {
    show(path);
    await waitFor(() => expect((screen.getByTestId("alert-save") as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByTestId("alert-save"));
    await screen.findByText(text);
    expect(shownToasts()).toEqual([text]);
  });
});
