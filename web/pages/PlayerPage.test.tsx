import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const hooks = vi.hoisted(() => ({
  assets: [] as unknown[],
  toggleFavorite: vi.fn(),
  deleteAsset: vi.fn(),
  updateGenre: vi.fn(),
  waveformRenders: new Map<string, number>(),
  progress: new Map<string, unknown>(),
}));
vi.mock("../audio/useAssets", () => ({
  useAssets: () => ({ data: hooks.assets }),
  useFavorites: () => ({ data: new Set(["b"]) }),
  useToggleFavorite: () => ({ mutate: hooks.toggleFavorite }),
  useDeleteAsset: () => ({ mutate: hooks.deleteAsset }),
  useUpdateAssetGenre: () => ({ mutate: hooks.updateGenre }),
}));
vi.mock("../audio/usePlaylists", async (orig) => ({
  ...(await orig()),
  usePlaylists: () => ({ data: [] }),
  useCreatePlaylist: () => ({ mutate: vi.fn() }),
  useAddToPlaylist: () => ({ mutate: vi.fn() }),
}));
vi.mock("../audio/assetProxy", () => ({ getAssetUrl: (id: string) => `url:${id}`, useAssetFileUrl: () => undefined }));
// Counts how often each entry's waveform is drawn, and keeps the progress it was given.
vi.mock("../audio/Waveform", async () => {
  const { memo } = await import("react");
  return {
    Waveform: memo(function Waveform({ assetId, progress }: { assetId: string; progress: unknown }) {
      hooks.waveformRenders.set(assetId, (hooks.waveformRenders.get(assetId) ?? 0) + 1);
      hooks.progress.set(assetId, progress);
      return null;
    }),
  };
});

import type { Asset } from "../audio/assetLoader";
import type { ProgressFeed } from "../audio/useProgressLayers";
import { useAudioPlayerStore } from "../audio/playerStore";
import { ConfirmDialogHost } from "../components/ui/confirm-dialog";
import { PlayerPage } from "./PlayerPage";

const store = useAudioPlayerStore;
const initial = store.getState();
const asset = (id: string, genre?: string): Asset => ({
  id, type: "AUDIO", originalName: `Song ${id}`, genre, size: 1, createdAt: "", processingStatus: "READY",
});

function show() {
  render(
    <QueryClientProvider client={new QueryClient()}>
      <PlayerPage />
      <ConfirmDialogHost />
    </QueryClientProvider>,
  );
}
const card = (id: string) => document.querySelector<HTMLElement>(`[data-testid="audio-card"][data-asset-id="${id}"]`)!;

beforeEach(() => {
  store.setState(initial, true);
  hooks.assets = [asset("a", "Rock"), asset("b", "Pop, Rock"), asset("c"), { ...asset("i"), type: "IMAGE" }];
  hooks.waveformRenders.clear();
  hooks.progress.clear();
  for (const fn of [hooks.toggleFavorite, hooks.deleteAsset, hooks.updateGenre]) fn.mockReset();
});
afterEach(() => vi.restoreAllMocks());

describe("PlayerPage", () => {
  it("lists the audio assets and filters them by genre and favourites", () => {
    show();
    expect(screen.getAllByTestId("audio-card").map((c) => c.dataset.assetId)).toEqual(["a", "b", "c"]);
    const genre = screen.getByTestId("genre-filter") as HTMLSelectElement;
    expect([...genre.options].map((o) => o.value)).toEqual(["all", "Pop", "Rock"]);
    fireEvent.change(genre, { target: { value: "Rock" } });
    expect(screen.getAllByTestId("audio-card").map((c) => c.dataset.assetId)).toEqual(["a", "b"]);
    fireEvent.click(screen.getByTestId("favorites-filter"));
    expect(screen.getAllByTestId("audio-card").map((c) => c.dataset.assetId)).toEqual(["b"]);
    fireEvent.change(screen.getByLabelText("searchAudio"), { target: { value: "nothing" } });
    expect(screen.getByText("noAudioFound")).toBeTruthy();
  });

  it("while a track plays, its entry follows the position without any entry being drawn again", () => {
    show();
    act(() => {
      store.getState().playAsset("b");
      store.getState().setAudioDuration((m) => ({ ...m, b: 100 }));
    });
    const before = new Map(hooks.waveformRenders);
    const feed = hooks.progress.get("b") as ProgressFeed;
    const seen: number[] = [];
    const unsubscribe = feed.subscribe(() => seen.push(feed.get().at));
    for (let i = 1; i <= 10; i++) act(() => store.getState().setAudioCurrentTime(i));
    unsubscribe();
    expect(seen).toEqual([0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09, 0.1]);
    expect(feed.get()).toEqual({ at: 0.1, perSecond: 0.01 });
    expect(hooks.waveformRenders).toEqual(before);
    expect([hooks.progress.get("a"), hooks.progress.get("c")]).toEqual([0, 0]);
  });

  it("playing a card's asset makes it the queue unless it is queued already", () => {
    show();
    store.setState({ queue: ["x", "c"], queueIndex: 0 });
    fireEvent.click(within(card("c")).getByTestId("entry-play"));
    expect(store.getState()).toMatchObject({ queue: ["x", "c"], queueIndex: 1, playingId: "c" });
    fireEvent.click(within(card("a")).getByTestId("entry-play"));
    expect(store.getState()).toMatchObject({ queue: ["a"], queueIndex: 0, playingId: "a" });
  });

  it("deletes an asset only after the question is answered yes", async () => {
    show();
    fireEvent.click(within(card("a")).getByTestId("entry-menu"));
    fireEvent.click(await screen.findByText("delete"));
    const dialog = await screen.findByTestId("confirm-dialog");
    expect(hooks.deleteAsset).not.toHaveBeenCalled();
    fireEvent.click(within(dialog).getAllByText("delete").at(-1)!);
    await waitFor(() => expect(hooks.deleteAsset).toHaveBeenCalledWith("a"));
  });
});
