import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const hooks = vi.hoisted(() => ({
  assets: [] as unknown[],
  playlists: [] as unknown[],
  toggleFavorite: vi.fn(),
  addToPlaylist: vi.fn(),
}));
vi.mock("./useAssets", () => ({
  useAssets: () => ({ data: hooks.assets }),
  useFavorites: () => ({ data: new Set<string>() }),
  useToggleFavorite: () => ({ mutate: hooks.toggleFavorite }),
}));
vi.mock("./usePlaylists", () => ({
  usePlaylists: () => ({ data: hooks.playlists }),
  useAddToPlaylist: () => ({ mutate: hooks.addToPlaylist }),
}));
vi.mock("./assetProxy", () => ({
  getAssetUrl: (id: string) => `https://backend.test/api/assets/${id}/file`,
  directAssetFileUrl: (id: string) => `https://backend.test/api/assets/${id}/file`,
  loadAssetUrl: (id: string) => Promise.resolve(`blob:${id}`),
  retainAssetUrl: () => () => undefined,
  useAssetFileUrl: () => undefined,
}));
vi.mock("./Waveform", () => ({ Waveform: () => <div data-testid="waveform" /> }));

import type { Asset } from "./assetLoader";
import { PlayerBar } from "./PlayerBar";
import { useAudioPlayerStore } from "./playerStore";

const store = useAudioPlayerStore;
const initial = store.getState();
const asset = (id: string): Asset => ({ id, type: "AUDIO", originalName: `Song ${id}`, size: 1, createdAt: "", processingStatus: "READY" });

const bar = () => within(screen.getByTestId("player-bar"));
const audio = () => document.querySelector("audio")!;
const volume = () => screen.getByTestId("player-volume") as HTMLInputElement;

beforeEach(() => {
  localStorage.clear();
  store.setState(initial, true);
  hooks.assets = [asset("a"), asset("b")];
  hooks.playlists = [];
  hooks.toggleFavorite.mockReset();
  hooks.addToPlaylist.mockReset();
  // Nothing stored: the restore finds no session.
  window.__BREVALON__ = { invoke: vi.fn(async () => null), listen: vi.fn(), metadata: { windowLabel: "main" } };
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__BREVALON__;
  vi.restoreAllMocks();
});

/** The bar with `a` loaded and paused. */
function loaded() {
  store.setState({ playingId: "a", src: "s", queue: ["a"], playRequest: { seq: 1, id: "a", startTime: 0 } });
  render(<PlayerBar />);
}

describe("PlayerBar", () => {
  it("with nothing loaded: the transport is off, no title, a dash for the time and a plain strip for the waveform", () => {
    render(<PlayerBar />);
    for (const id of ["player-previous", "player-play", "player-next"]) expect((screen.getByTestId(id) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId("player-title").textContent).toBe("nothingPlaying");
    expect(screen.getByTestId("player-time").textContent).toBe("—");
    expect(bar().queryByTestId("waveform")).toBeNull();
    expect((bar().getByRole("button", { name: "addToPlaylist" }) as HTMLButtonElement).disabled).toBe(true);
    expect((bar().getByRole("button", { name: "addFavorite" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("while the chosen track's file loads, the bar names the track and says it loads instead of counting", async () => {
    loaded();
    expect(screen.getByTestId("player-title").textContent).toBe("Song a");
    await waitFor(() => expect(screen.getByTestId("player-loading").textContent).toBe("loading"));
    expect(screen.queryByTestId("player-time")).toBeNull();
    fireEvent(audio(), new Event("canplay"));
    await waitFor(() => expect(screen.queryByTestId("player-loading")).toBeNull());
    expect(screen.getByTestId("player-time")).toBeTruthy();
  });

  it("mute silences the element and shows 0, and unmuting gives the volume back", () => {
    store.setState({ volume: 0.4 });
    render(<PlayerBar />);
    expect(audio().volume).toBe(0.4);
    fireEvent.click(screen.getByTestId("player-mute"));
    expect(store.getState().isMuted).toBe(true);
    expect(localStorage.getItem("audioMuted")).toBe("true");
    expect(audio().volume).toBe(0);
    expect(volume().value).toBe("0");
    fireEvent.click(screen.getByTestId("player-mute"));
    expect(store.getState().isMuted).toBe(false);
    expect(audio().volume).toBe(0.4);
    expect(volume().value).toBe("0.4");
  });

  it("moving the volume while muted unmutes at the new volume", () => {
    store.setState({ volume: 0.4, isMuted: true });
    render(<PlayerBar />);
    fireEvent.change(volume(), { target: { value: "0.25" } });
    expect(store.getState()).toMatchObject({ isMuted: false, volume: 0.25 });
    expect(localStorage.getItem("audioVolume")).toBe("0.25");
    expect(localStorage.getItem("audioMuted")).toBe("false");
    expect(audio().volume).toBe(0.25);
    expect(volume().value).toBe("0.25");
  });

  it("the playlist menu adds the current track to the chosen playlist and closes", async () => {
    hooks.playlists = [
      { id: "p1", name: "Chill" },
      { id: "p2", name: "Gym" },
    ];
    loaded();
    fireEvent.click(bar().getByRole("button", { name: "addToPlaylist" }));
    fireEvent.click(await screen.findByRole("menuitem", { name: "Gym" }));
    expect(hooks.addToPlaylist).toHaveBeenCalledWith({ playlistId: "p2", assetId: "a" });
    await waitFor(() => expect(screen.queryByRole("menuitem")).toBeNull());
  });

  it("the playlist menu without playlists says so, and offers nothing to choose", async () => {
    loaded();
    fireEvent.click(bar().getByRole("button", { name: "addToPlaylist" }));
    const items = await screen.findAllByRole("menuitem");
    expect(items.map((m) => [m.textContent, m.getAttribute("aria-disabled")])).toEqual([["noPlaylists", "true"]]);
  });

  it.each<[string, () => unknown]>([
    ["shuffleOff", () => expect(store.getState().shuffle).toBe(true)],
    ["repeatOff", () => expect(store.getState().repeatMode).toBe("all")],
    ["showQueue", () => expect(store.getState().showQueuePanel).toBe(true)],
    ["addFavorite", () => expect(hooks.toggleFavorite).toHaveBeenCalledWith("a")],
  ])("the narrow window's menu: %s", async (entry, done) => {
    loaded();
    fireEvent.click(bar().getByRole("button", { name: "moreOptions" }));
    expect((await screen.findAllByRole("menuitem")).map((m) => m.textContent)).toEqual(["shuffleOff", "repeatOff", "showQueue", "addFavorite"]);
    fireEvent.click(screen.getByRole("menuitem", { name: entry }));
    done();
  });
});
