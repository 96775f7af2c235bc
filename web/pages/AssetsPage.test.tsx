import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useEffect } from "react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const hooks = vi.hoisted(() => ({
  assets: [] as unknown[],
  requestedTypes: [] as Array<string | undefined>,
  upload: vi.fn(),
  uploadCover: vi.fn(),
  deleteAsset: vi.fn(),
  deleting: false,
}));
vi.mock("../audio/useAssets", () => ({
  useAssets: (type?: string) => {
    hooks.requestedTypes.push(type);
    return { data: hooks.assets, isLoading: false };
  },
  useUploadAsset: () => ({ mutate: hooks.upload, isPending: false }),
  useUploadCover: () => ({ mutate: hooks.uploadCover }),
  useDeleteAsset: () => ({ mutate: hooks.deleteAsset, isPending: hooks.deleting }),
}));
vi.mock("../audio/assetProxy", () => ({
  getAssetUrl: (id: string) => `url:${id}`,
  loadAssetUrl: async (id: string) => `blob:${id}`,
  retainAssetUrl: () => () => undefined,
  prefetchAssets: vi.fn(),
  cachedAssetUrl: () => undefined,
  directAssetFileUrl: (id: string) => `https://backend.test/api/assets/${id}/file`,
  useAssetFileUrl: () => undefined,
}));
vi.mock("../audio/Waveform", () => ({ Waveform: () => null }));

import type { Asset } from "../audio/assetLoader";
import { useAudioPlayerStore } from "../audio/playerStore";
import { HeaderProvider, useHeaderContext } from "../layout/HeaderProvider";
import { AssetsPage } from "./AssetsPage";

const store = useAudioPlayerStore;
const initial = store.getState();
const asset = (id: string, type: string, extra: Partial<Asset> = {}): Asset => ({
  id, type, originalName: `${id}.file`, size: 2048, createdAt: new Date().toISOString(), processingStatus: "READY", ...extra,
});

const probe: { header?: ReturnType<typeof useHeaderContext> } = {};
function HeaderProbe() {
  const context = useHeaderContext();
  useEffect(() => {
    probe.header = context;
  });
  return null;
}
function show() {
  render(
    <MemoryRouter>
      <HeaderProvider>
        <HeaderProbe />
        <AssetsPage />
      </HeaderProvider>
    </MemoryRouter>,
  );
}
const row = (id: string) => document.querySelector<HTMLElement>(`[data-testid="asset-row"][data-asset-id="${id}"]`)!;
const menuItem = async (id: string, label: string) => {
  fireEvent.click(within(row(id)).getByTestId("asset-menu"));
  return (await screen.findByText(label)).closest<HTMLElement>('[data-slot="dropdown-menu-item"]')!;
};

beforeEach(() => {
  store.setState(initial, true);
  hooks.assets = [
    asset("song", "AUDIO", { coverAssetId: "pic" }),
    asset("bare", "AUDIO"),
    asset("pic", "IMAGE"),
    asset("font", "FONT"),
  ];
  hooks.requestedTypes = [];
  hooks.deleting = false;
  for (const fn of [hooks.upload, hooks.uploadCover, hooks.deleteAsset]) fn.mockReset();
});
afterEach(() => vi.restoreAllMocks());

describe("AssetsPage", () => {
  it("asks for the chosen type and keeps only that type; a search that matches nothing offers the upload area", () => {
    show();
    expect(probe.header!.config?.filterOptions?.map((o) => o.value)).toEqual(["all", "IMAGE", "VIDEO", "AUDIO", "FONT"]);
    expect(hooks.requestedTypes.at(-1)).toBeUndefined();
    act(() => probe.header!.setFilter("AUDIO"));
    expect(hooks.requestedTypes.at(-1)).toBe("AUDIO");
    expect(screen.getAllByTestId("asset-row").map((r) => r.dataset.assetId)).toEqual(["song", "bare"]);
    act(() => probe.header!.setSearchTerm("zzz"));
    const drop = screen.getByTestId("upload-drop");
    const file = new File(["x"], "dropped.mp3", { type: "audio/mpeg" });
    fireEvent.drop(drop, { dataTransfer: { files: [file] } });
    expect(hooks.upload).toHaveBeenCalledWith(file);
  });

  it("uploads the same file chosen twice, twice", () => {
    show();
    const input = screen.getByTestId("upload-input") as HTMLInputElement;
    const file = new File(["x"], "a.png", { type: "image/png" });
    for (let i = 0; i < 2; i++) {
      fireEvent.change(input, { target: { files: [file] } });
      expect(input.value).toBe("");
    }
    expect(hooks.upload).toHaveBeenCalledTimes(2);
  });

  it("replacing a cover takes the Control key; a first cover does not", async () => {
    show();
    const closeMenu = async () => {
      fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
      await waitFor(() => expect(screen.queryByText("replaceCover")).toBeNull());
    };
    expect((await menuItem("song", "replaceCover")).hasAttribute("data-disabled")).toBe(true);
    await closeMenu();
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Control" })));
    expect((await menuItem("song", "replaceCover")).hasAttribute("data-disabled")).toBe(false);
    await closeMenu();
    act(() => void window.dispatchEvent(new KeyboardEvent("keyup", { key: "Control" })));
    expect((await menuItem("bare", "uploadCover")).hasAttribute("data-disabled")).toBe(false);
  });

  it("deletes at once, without a question", async () => {
    show();
    fireEvent.click(await menuItem("font", "delete"));
    expect(hooks.deleteAsset).toHaveBeenCalledWith("font");
  });

  it("plays an audio asset outside the queue", async () => {
    store.setState({ queue: ["q1", "q2"], queueIndex: 0 });
    show();
    fireEvent.click(within(row("bare")).getByTestId("asset-play"));
    await waitFor(() => expect(store.getState().playingId).toBe("bare"));
    expect(store.getState()).toMatchObject({ queue: ["q1", "q2"], queueIndex: 0, src: "url:bare", isPlayingState: true });
  });
});
