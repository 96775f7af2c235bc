import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

const api = vi.hoisted(() => ({ assetsApi: { deleteAsset: vi.fn() } }));
vi.mock("../api/endpoints", () => api);
vi.mock("react-hot-toast", () => ({ default: { success: vi.fn(), error: vi.fn() } }));
vi.mock("./assetProxy", () => ({ prefetchAssets: vi.fn(), getAssetUrl: (id: string) => `url:${id}` }));

import type { Asset } from "./assetLoader";
import { AUDIO_SESSION_KEY } from "./audioSession";
import { useAudioPlayerStore } from "./playerStore";
import { assetRefetchInterval, useDeleteAsset, warmUpIds } from "./useAssets";

const asset = (id: string, extra: Partial<Asset> = {}): Asset => ({
  id, type: "AUDIO", originalName: id, size: 1, createdAt: "", processingStatus: "READY", ...extra,
});

describe("asset list rules", () => {
  it.each<[Asset[] | undefined, number | false]>([
    [undefined, false],
    [[], false],
    [[asset("a"), asset("b", { processingStatus: "FAILED" })], false],
    [[asset("a"), asset("b", { processingStatus: "PROCESSING" })], 2000],
  ])("polls %j every %s", (list, interval) => {
    expect(assetRefetchInterval(list)).toBe(interval);
  });

  it("warms up every asset and its cover in list order", () => {
    expect(warmUpIds([asset("a", { coverAssetId: "c" }), asset("b")])).toEqual(["a", "c", "b"]);
  });
});

describe("deleting an asset", () => {
  const store = useAudioPlayerStore;
  const initial = store.getState();
  afterEach(() => {
    store.setState(initial, true);
    localStorage.clear();
    api.assetsApi.deleteAsset.mockReset();
  });

  function deleteHook() {
    const client = new QueryClient({ defaultOptions: { mutations: { retry: false } } });
    const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
    return renderHook(() => useDeleteAsset(), { wrapper }).result;
  }

  it("the playing track stops at once, and the queue and the saved session lose it in the same step", async () => {
    api.assetsApi.deleteAsset.mockResolvedValue({ data: {} });
    store.getState().playPlaylist(["a", "b", "c"], 1);
    store.setState({ audioCurrentTime: 27 });
    const hook = deleteHook();
    await act(() => hook.current.mutateAsync("b"));
    expect(store.getState()).toMatchObject({ playingId: null, isPlayingState: false, queue: ["a", "c"] });
    expect(JSON.parse(localStorage.getItem(AUDIO_SESSION_KEY)!)).toMatchObject({
      playingId: null,
      audioCurrentTime: 0,
      queue: ["a", "c"],
    });
  });

  it("a delete the backend refuses leaves the player alone", async () => {
    api.assetsApi.deleteAsset.mockRejectedValue(new Error("no"));
    store.getState().playPlaylist(["a", "b"], 1);
    const hook = deleteHook();
    await act(() => hook.current.mutateAsync("b").catch(() => undefined));
    expect(store.getState()).toMatchObject({ playingId: "b", isPlayingState: true, queue: ["a", "b"] });
    expect(localStorage.getItem(AUDIO_SESSION_KEY)).toBeNull();
  });
});
