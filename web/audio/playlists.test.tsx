import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
const api = vi.hoisted(() => ({
  playlistsApi: { getPlaylist: vi.fn(), reorderItems: vi.fn(), removeItem: vi.fn(), deletePlaylist: vi.fn() },
}));
vi.mock("react-hot-toast", () => ({ default: toast }));
vi.mock("../api/endpoints", () => api);
vi.mock("./assetProxy", () => ({
  getAssetUrl: (id: string) => `url:${id}`,
  useAssetFileUrl: () => undefined,
}));

import { ConfirmDialogHost } from "../components/ui/confirm-dialog";
import type { Asset } from "./assetLoader";
import { GenreChips } from "./GenreChips";
import { useAudioPlayerStore } from "./playerStore";
import { PlaylistDetail } from "./PlaylistDetail";
import { QueuePanel } from "./QueuePanel";
import type { Playlist } from "./usePlaylists";

const store = useAudioPlayerStore;
const initial = store.getState();
const asset = (id: string, extra: Partial<Asset> = {}): Asset => ({
  id, type: "AUDIO", originalName: `Song ${id}`, size: 1, createdAt: "", processingStatus: "READY", ...extra,
});

function show(ui: ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      {ui}
      <ConfirmDialogHost />
    </QueryClientProvider>,
  );
}

beforeEach(() => {
  store.setState(initial, true);
  for (const fn of Object.values(api.playlistsApi)) fn.mockReset();
  api.playlistsApi.reorderItems.mockResolvedValue({ data: {} });
  api.playlistsApi.removeItem.mockResolvedValue({ data: {} });
  api.playlistsApi.deletePlaylist.mockResolvedValue({ data: {} });
});
afterEach(() => vi.restoreAllMocks());

describe("GenreChips", () => {
  it.each<[string | undefined, string[], string | null]>([
    ["Rock, Pop, Jazz, Funk, Soul", ["Rock", "Pop", "Jazz"], "+2"],
    ["Rock, Hard Rock,, Pop,", ["Rock", "Hard Rock", "Pop"], null],
    [" , ,", [], null],
    [undefined, [], null],
  ])("%j", (genre, chips, more) => {
    const { container } = render(<GenreChips genre={genre} />);
    const spans = [...container.querySelectorAll("span")].map((s) => s.textContent);
    expect(spans).toEqual(more ? [...chips, more] : chips);
  });
});

describe("QueuePanel", () => {
  const ALL = ["a", "b", "c"].map((id) => asset(id));
  const entries = () => screen.getAllByTestId("queue-entry");

  it("leaves the queue alone until the asset list is there, then drops assets that no longer exist", () => {
    store.setState({ queue: ["a", "gone", "c"], queueIndex: 2 });
    const view = show(<QueuePanel allAssets={undefined} onClose={() => undefined} />);
    expect(store.getState().queue).toEqual(["a", "gone", "c"]);
    view.rerender(
      <QueryClientProvider client={new QueryClient()}>
        <QueuePanel allAssets={ALL} onClose={() => undefined} />
      </QueryClientProvider>,
    );
    expect(store.getState()).toMatchObject({ queue: ["a", "c"], queueIndex: 1 });
    expect(entries().map((e) => e.textContent)).toEqual(["1Song a", "2Song c"]);
    expect(entries()[1].getAttribute("aria-current")).toBe("true");
  });

  it("a click plays that position; the buttons move and remove without playing", () => {
    store.setState({ queue: ["a", "b", "a"], queueIndex: 0 });
    show(<QueuePanel allAssets={ALL} onClose={() => undefined} />);
    fireEvent.click(entries()[2]);
    expect(store.getState()).toMatchObject({ playingId: "a", queueIndex: 2 });
    fireEvent.click(within(entries()[1]).getByLabelText("moveUp"));
    expect(store.getState()).toMatchObject({ queue: ["b", "a", "a"], queueIndex: 2, playingId: "a" });
    expect(within(entries()[0]).getByLabelText("moveUp")).toHaveProperty("disabled", true);
    expect(within(entries()[2]).getByLabelText("moveDown")).toHaveProperty("disabled", true);
    fireEvent.click(within(entries()[0]).getByLabelText("remove"));
    expect(store.getState()).toMatchObject({ queue: ["a", "a"], playingId: "a" });
  });

  it.each<[string, Partial<ReturnType<typeof store.getState>>, string]>([
    ["the current entry playing shows the speaker", { playingId: "b", isPlayingState: true }, "Song b"],
    ["paused, its number", { playingId: "b", isPlayingState: false }, "2Song b"],
    ["a track from outside the queue playing: its number", { playingId: "c", isPlayingState: true }, "2Song b"],
  ])("%s", (_label, state, text) => {
    store.setState({ queue: ["a", "b"], queueIndex: 1, ...state });
    show(<QueuePanel allAssets={ALL} onClose={() => undefined} />);
    expect(entries()[1].textContent).toBe(text);
    expect(entries()[1].getAttribute("aria-current")).toBe("true");
  });

  it("Clear empties the queue while the current track plays on", () => {
    store.getState().playPlaylist(["a", "b"], 1);
    show(<QueuePanel allAssets={ALL} onClose={() => undefined} />);
    fireEvent.click(screen.getByText("clear"));
    expect(store.getState()).toMatchObject({ queue: [], queueIndex: 1, playingId: "b", isPlayingState: true });
    expect(screen.getByText("emptyQueue")).toBeTruthy();
  });
});

describe("PlaylistDetail", () => {
  const playlist = (ids: string[]): Playlist => ({
    id: "p1",
    name: "Chill",
    items: ids.map((assetId, i) => ({ id: `i${i}`, assetId, asset: asset(assetId) })),
  });
  const rows = () => screen.getAllByTestId("playlist-item");

  it("moving an entry sends every entry's id in the new order and waits while that runs", async () => {
    api.playlistsApi.getPlaylist.mockResolvedValue({ data: { playlist: playlist(["a", "b", "c"]) } });
    let finish: () => void = () => undefined;
    api.playlistsApi.reorderItems.mockReturnValue(new Promise<void>((ok) => (finish = ok)));
    show(<PlaylistDetail playlistId="p1" onBack={() => undefined} />);
    await screen.findByText("Chill");
    expect(within(rows()[0]).getByTestId("item-up")).toHaveProperty("disabled", true);
    expect(within(rows()[2]).getByTestId("item-down")).toHaveProperty("disabled", true);

    fireEvent.click(within(rows()[1]).getByTestId("item-up"));
    await waitFor(() => expect(api.playlistsApi.reorderItems).toHaveBeenCalledWith("p1", ["i1", "i0", "i2"]));
    await waitFor(() => expect(within(rows()[2]).getByTestId("item-up")).toHaveProperty("disabled", true));
    fireEvent.click(within(rows()[2]).getByTestId("item-up"));
    expect(api.playlistsApi.reorderItems).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    await waitFor(() => expect(within(rows()[2]).getByTestId("item-up")).toHaveProperty("disabled", false));
  });

  it("Play all queues the playlist as it stands, duplicates included; removing an entry leaves the queue alone", async () => {
    api.playlistsApi.getPlaylist.mockResolvedValue({ data: { playlist: playlist(["a", "b", "a"]) } });
    show(<PlaylistDetail playlistId="p1" onBack={() => undefined} />);
    fireEvent.click(await screen.findByText("playAll"));
    expect(store.getState()).toMatchObject({ queue: ["a", "b", "a"], queueIndex: 0, playingId: "a" });
    fireEvent.click(within(rows()[1]).getByTestId("item-remove"));
    await waitFor(() => expect(api.playlistsApi.removeItem).toHaveBeenCalledWith("p1", "i1"));
    expect(store.getState().queue).toEqual(["a", "b", "a"]);
  });

  it.each<[string, boolean]>([
    ["a declined question deletes nothing", false],
    ["a confirmed delete goes back to the library", true],
  ])("deleting the playlist asks first: %s", async (_label, confirm) => {
    api.playlistsApi.getPlaylist.mockResolvedValue({ data: { playlist: playlist([]) } });
    const onBack = vi.fn();
    show(<PlaylistDetail playlistId="p1" onBack={onBack} />);
    expect(await screen.findByText("emptyPlaylist")).toBeTruthy();
    fireEvent.click(screen.getByText("deletePlaylist"));
    const dialog = await screen.findByTestId("confirm-dialog");
    fireEvent.click(within(dialog).getByText(confirm ? "delete" : "cancel"));
    if (confirm) await waitFor(() => expect(onBack).toHaveBeenCalled());
    else await waitFor(() => expect(screen.queryByTestId("confirm-dialog")).toBeNull());
    expect(api.playlistsApi.deletePlaylist).toHaveBeenCalledTimes(confirm ? 1 : 0);
  });
});
