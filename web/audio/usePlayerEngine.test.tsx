import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("react-hot-toast", () => ({ default: { error: vi.fn(), success: vi.fn() } }));
// Files load at once unless a test holds one back. As strict as the loader may be:
// a file's object URL is revoked as soon as nothing holds it, and the next load
// makes a fresh one (blob:x, blob:x#2, ...).
const slow = vi.hoisted(() => new Map<string, () => void>());
const files = vi.hoisted(() => ({ urls: new Map<string, string>(), made: new Map<string, number>(), holds: new Map<string, number>(), revoked: new Set<string>() }));
vi.mock("./assetProxy", () => {
  const urlOf = (id: string) => {
    let url = files.urls.get(id);
    if (!url) {
      const n = (files.made.get(id) ?? 0) + 1;
      files.made.set(id, n);
      url = n === 1 ? `blob:${id}` : `blob:${id}#${n}`;
      files.urls.set(id, url);
    }
    return url;
  };
  return {
    getAssetUrl: (id: string) => `https://backend.test/api/assets/${id}/file`,
    loadAssetUrl: (id: string) =>
      slow.has(id) ? new Promise((ok) => slow.set(id, () => ok(urlOf(id)))) : Promise.resolve(urlOf(id)),
    retainAssetUrl: (id: string) => {
      files.holds.set(id, (files.holds.get(id) ?? 0) + 1);
      let released = false;
      return () => {
        if (released) return;
        released = true;
        const left = (files.holds.get(id) ?? 1) - 1;
        files.holds.set(id, left);
        const url = files.urls.get(id);
        if (left === 0 && url) {
          files.urls.delete(id);
          files.revoked.add(url);
        }
      };
    },
    directAssetFileUrl: (id: string) => `https://backend.test/api/assets/${id}/file`,
  };
});

import { playOutsideQueue } from "../pages/assets/playOutsideQueue";
import type { Asset } from "./assetLoader";
import { resetPageRunForTests } from "./pageRun";
import { playInQueue, seekLoaded, togglePlayAsset } from "./playback";
import { useAudioPlayerStore } from "./playerStore";
import { EXIT_EVENT } from "../desktop/core";
import { DEBOUNCED_SAVE_MS, positionDue, usePlayerEngine, type WrittenPosition } from "./usePlayerEngine";

const store = useAudioPlayerStore;
const initial = store.getState();

/** An audio element whose media side the test plays. */
interface FakeMedia {
  el: HTMLAudioElement;
  time: number;
  paused: boolean;
  plays: number;
  loads: string[];
  /** Sources set after the loader had revoked them. */
  revokedLoads: string[];
  /** What the next play() does: start, or reject with this error name. */
  nextPlay: "start" | string;
  /** The element's readiness: 0 while a file loads (or failed to), 4 once it can play. */
  readyState: number;
}

function fakeMedia(el: HTMLAudioElement): FakeMedia {
  const m: FakeMedia = { el, time: 0, paused: true, plays: 0, loads: [], revokedLoads: [], nextPlay: "start", readyState: 0 };
  Object.defineProperty(el, "currentTime", { get: () => m.time, set: (t: number) => (m.time = t) });
  Object.defineProperty(el, "duration", { get: () => 100 });
  Object.defineProperty(el, "paused", { get: () => m.paused });
  Object.defineProperty(el, "readyState", { get: () => m.readyState });
  // As in a browser, the property reflects the attribute: removing it empties the source.
  Object.defineProperty(el, "src", {
    get: () => el.getAttribute("src") ?? "",
    set: (v: string) => {
      if (files.revoked.has(v)) m.revokedLoads.push(v);
      m.loads.push(v);
      m.time = 0;
      m.readyState = 0;
      el.setAttribute("src", v);
    },
  });
  el.play = () => {
    m.plays++;
    if (m.nextPlay !== "start") return Promise.reject(new DOMException("no", m.nextPlay));
    m.paused = false;
    el.dispatchEvent(new Event("play"));
    return Promise.resolve();
  };
  el.pause = () => {
    m.paused = true;
    el.dispatchEvent(new Event("pause"));
  };
  el.load = () => {
    m.time = 0;
    m.readyState = 0;
  };
  return m;
}

const asset = (id: string): Asset => ({ id, type: "AUDIO", originalName: id, size: 1, createdAt: "", processingStatus: "READY" });
const ASSETS = ["x", "y", "z"].map(asset);

let media: FakeMedia;
function Harness({ assets }: { assets?: Asset[] }) {
  const { audioRef, elementEvents, togglePlay } = usePlayerEngine(assets);
  return (
    <>
      <audio ref={audioRef} {...elementEvents} />
      <button type="button" onClick={togglePlay} />
    </>
  );
}

/** Renders the engine; its element gets the fake media side before anything plays. */
function show(assets?: Asset[]) {
  const view = render(<Harness assets={assets} />);
  media = fakeMedia(document.querySelector("audio")!);
  return view;
}

let invoke: ReturnType<typeof vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>>;
const nativeSaves = () => invoke.mock.calls.filter(([cmd]) => cmd === "store_audio_session");

beforeEach(() => {
  vi.useFakeTimers();
  slow.clear();
  for (const map of [files.urls, files.made, files.holds]) map.clear();
  files.revoked.clear();
  localStorage.clear();
  sessionStorage.clear();
  resetPageRunForTests();
  store.setState(initial, true);
  invoke = vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>(async () => null);
  window.__BREVALON__ = { invoke, listen: vi.fn(), metadata: { windowLabel: "main" } };
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__BREVALON__;
  vi.restoreAllMocks();
});

const canPlay = () =>
  act(async () => {
    media.readyState = 4;
    media.el.dispatchEvent(new Event("canplay"));
  });
const loadFails = () => act(() => void media.el.dispatchEvent(new Event("error")));
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

async function playing(id: string) {
  act(() => store.getState().playAsset(id));
  await wait(0);
  await canPlay();
}

describe("player engine", () => {
  it("saves nothing before the stored session was restored, then saves", async () => {
    let answerSession: (v: unknown) => void = () => undefined;
    invoke.mockImplementation((cmd) =>
      cmd === "load_audio_session" ? new Promise((ok) => (answerSession = ok)) : Promise.resolve(null),
    );
    const { rerender } = show();
    act(() => store.getState().setVolume(0.5));
    await wait(10_000);
    rerender(<Harness assets={ASSETS} />);
    await wait(10_000);
    expect(nativeSaves()).toEqual([]);
    expect(localStorage.getItem("brevalon_audio_session")).toBeNull();

    answerSession({
      playing_id: "y",
      audio_current_time: 42.5,
      queue: ["x", "y"],
      queue_index: 1,
      volume: 0.3,
      is_muted: false,
      is_playing_state: true,
      repeat_mode: "all",
      shuffle: false,
      timestamp: 1,
    });
    await wait(0);
    expect(store.getState()).toMatchObject({ playingId: "y", queue: ["x", "y"], volume: 0.3, isPlayingState: false });
    await canPlay();
    expect(media.time).toBe(42.5);
    expect(media.plays).toBe(0);
    await wait(2000);
    expect(nativeSaves()).toHaveLength(1);
    expect(nativeSaves()[0][1]).toMatchObject({ payload: { playing_id: "y", audio_current_time: 42.5, volume: 0.3 } });
  });

  it("a new track starts from its own start, never where the old one stood while it loads", async () => {
    show(ASSETS);
    await playing("x");
    media.time = 30;
    await wait(100);
    expect(store.getState().audioCurrentTime).toBe(30);

    slow.set("y", () => undefined);
    act(() => store.getState().playAsset("y"));
    // Whatever the element reports while the new file is fetched is not the new track's.
    media.time = 31;
    await wait(300);
    expect(store.getState().audioCurrentTime).toBe(0);
    act(() => slow.get("y")!());
    await wait(0);
    expect(media.loads).toEqual(["blob:x", "blob:y"]);
    await canPlay();
    expect(media.time).toBe(0);
    expect(store.getState().isPlayingState).toBe(true);
  });

  it("a request for the track the element holds seeks and plays it without reloading", async () => {
    show(ASSETS);
    await playing("x");
    media.time = 50;
    const plays = media.plays;
    act(() => store.getState().playAsset("x", 5));
    await wait(0);
    expect(media.loads).toEqual(["blob:x"]);
    expect(media.time).toBe(5);
    expect(media.plays).toBe(plays + 1);
  });

  it.each<[string, string, boolean]>([
    ["a play cut short by a new source leaves playback on", "AbortError", true],
    ["a refused play leaves the track paused", "NotAllowedError", false],
  ])("%s", async (_label, error, stillPlaying) => {
    show(ASSETS);
    media.nextPlay = error;
    act(() => store.getState().playAsset("x"));
    await wait(0);
    await canPlay();
    await wait(0);
    expect(store.getState().isPlayingState).toBe(stillPlaying);
  });

  it("samples the position and learns the duration while playing; the end plays the next entry", async () => {
    show(ASSETS);
    act(() => store.getState().playPlaylist(["x", "y"]));
    await wait(0);
    await canPlay();
    media.time = 12.5;
    await wait(100);
    expect(store.getState()).toMatchObject({ audioCurrentTime: 12.5, audioDuration: { x: 100 } });
    act(() => void media.el.dispatchEvent(new Event("ended")));
    await wait(0);
    expect(store.getState()).toMatchObject({ playingId: "y", queueIndex: 1 });
    expect(media.loads).toEqual(["blob:x", "blob:y"]);
  });

  it("writes the sampled position when the shown second changes or the track leaves its pace, and where a pause stops it", async () => {
    vi.spyOn(performance, "now").mockImplementation(() => Date.now());
    show(ASSETS);
    await playing("x");
    const writes: number[] = [];
    const unsubscribe = store.subscribe((s, old) => {
      if (s.audioCurrentTime !== old.audioCurrentTime) writes.push(s.audioCurrentTime);
    });
    for (const t of [10.05, 10.15, 10.25, 10.35, 10.45, 10.55, 10.65, 10.75, 10.85, 10.95, 11.05, 11.15, 30, 30.1]) {
      media.time = t;
      await wait(100);
    }
    media.time = 30.17;
    act(() => media.el.pause());
    unsubscribe();
    expect(writes).toEqual([10.05, 11.05, 30, 30.17]);
    expect(store.getState()).toMatchObject({ audioCurrentTime: 30.17, isPlayingState: false });
  });

  it.each<[string, WrittenPosition | null, number, number, boolean]>([
    ["the first sample", null, 3, 0, true],
    ["on pace within the second", { time: 10, at: 0 }, 10.5, 500, false],
    ["within a sampling period of the pace", { time: 10, at: 0 }, 10.15, 100, false],
    ["the next second", { time: 10.9, at: 0 }, 11, 100, true],
    ["a jump within the second", { time: 10, at: 0 }, 10.5, 100, true],
    ["a stall", { time: 10, at: 0 }, 10, 300, true],
  ])("%s (last %o, sample %s at %s ms) goes to the store: %s", (_label, last, time, now, due) => {
    expect(positionDue(last, time, now)).toBe(due);
  });

  it("a file refused from memory plays from its address at the requested start; a second refusal stops with a message", async () => {
    const toast = (await import("react-hot-toast")).default;
    show(ASSETS);
    act(() => store.getState().playAsset("x", 7));
    await wait(0);
    act(() => void media.el.dispatchEvent(new Event("error")));
    expect(media.loads).toEqual(["blob:x", "https://backend.test/api/assets/x/file"]);
    expect(store.getState().isPlayingState).toBe(true);
    await canPlay();
    expect(media.time).toBe(7);
    act(() => void media.el.dispatchEvent(new Event("error")));
    expect(store.getState().isPlayingState).toBe(false);
    expect(toast.error).toHaveBeenCalledWith('Failed to play "x"');
  });

  it("a restored track whose file does not load keeps its saved position", async () => {
    invoke.mockImplementation(async (cmd) =>
      cmd === "load_audio_session"
        ? {
            playing_id: "y",
            audio_current_time: 15.9,
            queue: ["x", "y"],
            queue_index: 1,
            volume: 0.3,
            is_muted: false,
            is_playing_state: false,
            repeat_mode: "off",
            shuffle: false,
            timestamp: 1,
          }
        : null,
    );
    show(ASSETS);
    await wait(0);
    // Refused from memory, then from its address.
    loadFails();
    loadFails();
    act(() => media.el.pause());
    await wait(2000);
    expect(media.loads).toEqual(["blob:y", "https://backend.test/api/assets/y/file"]);
    expect(store.getState().audioCurrentTime).toBe(15.9);
    expect(nativeSaves().length).toBeGreaterThan(0);
    for (const [, args] of nativeSaves()) expect(args).toMatchObject({ payload: { playing_id: "y", audio_current_time: 15.9 } });
  });

  it.each<[string, () => Promise<void>]>([
    ["a pause", async () => act(() => media.el.pause())],
    [
      "a seek, once the seeking rests",
      async () => {
        for (let i = 0; i < 4; i++) {
          act(() => void media.el.dispatchEvent(new Event("seeked")));
          await wait(100);
        }
        await wait(500);
      },
    ],
    ["the page's end", async () => act(() => void window.dispatchEvent(new Event("beforeunload")))],
    [
      "the program's quit, which waits for the save",
      async () => {
        const waits: Promise<unknown>[] = [];
        act(() => void window.dispatchEvent(new CustomEvent(EXIT_EVENT, { detail: { waitUntil: (p: Promise<unknown>) => waits.push(p) } })));
        expect(waits).toHaveLength(1);
        await act(() => Promise.all(waits));
      },
    ],
  ])("%s saves the session to the native store at once", async (_label, leave) => {
    show(ASSETS);
    await playing("x");
    await wait(DEBOUNCED_SAVE_MS);
    const before = nativeSaves().length;
    media.time = 30.25;
    await leave();
    expect(nativeSaves().length).toBeGreaterThan(before);
    expect(nativeSaves().at(-1)![1]).toMatchObject({ payload: { playing_id: "x", audio_current_time: 30.25 } });
  });

  it("after a stop, the same track plays again from a file the loader holds", async () => {
    show(ASSETS);
    await playing("x");
    // The end of the queue with repeat off: playback stops and nothing holds the file.
    act(() => void media.el.dispatchEvent(new Event("ended")));
    await wait(0);
    expect(store.getState().playingId).toBeNull();
    expect(media.el.getAttribute("src")).toBeNull();
    expect(files.revoked).toEqual(new Set(["blob:x"]));

    act(() => store.getState().playAsset("x"));
    await wait(0);
    await canPlay();
    expect(media.revokedLoads).toEqual([]);
    expect(media.loads).toEqual(["blob:x", "blob:x#2"]);
    expect(store.getState().isPlayingState).toBe(true);
  });

  it.each<[string, () => void]>([
    ["the bar's button", () => document.querySelector("button")!.click()],
    ["a library entry's button", () => togglePlayAsset("y")],
  ])("a pause on %s while the file loads keeps the track paused once it has loaded", async (_label, press) => {
    show(ASSETS);
    await playing("x");
    act(() => store.getState().playAsset("y"));
    await wait(0);
    // The element now loads y: it is paused meanwhile.
    act(() => media.el.pause());
    const plays = media.plays;
    act(() => press());
    expect(store.getState().isPlayingState).toBe(false);
    await canPlay();
    expect(media.plays).toBe(plays);
    expect(store.getState()).toMatchObject({ playingId: "y", isPlayingState: false });
    // And a second press plays it.
    act(() => press());
    expect(media.plays).toBe(plays + 1);
    expect(store.getState().isPlayingState).toBe(true);
  });

  it("learns the duration of a paused track as soon as the element knows it", async () => {
    show(ASSETS);
    act(() => store.setState({ queue: ["x"], playingId: "x", src: "s", playRequest: { seq: 99, id: "x", startTime: 3 } }));
    await wait(0);
    act(() => void media.el.dispatchEvent(new Event("durationchange")));
    expect(store.getState().audioDuration).toEqual({ x: 100 });
  });

  it("another track chosen silences the playing one at once; the bar says it loads until its file is in", async () => {
    show(ASSETS);
    await playing("x");
    slow.set("y", () => undefined);
    act(() => store.getState().playAsset("y"));
    await wait(0);
    expect(media.paused).toBe(true);
    expect(store.getState()).toMatchObject({ playingId: "y", isPlayingState: true, loadingTrack: true });
    await wait(5000);
    expect(media.loads).toEqual(["blob:x"]);
    expect(store.getState()).toMatchObject({ isPlayingState: true, loadingTrack: true });

    act(() => slow.get("y")!());
    await wait(0);
    expect(store.getState().loadingTrack).toBe(true);
    await canPlay();
    expect(media.loads).toEqual(["blob:x", "blob:y"]);
    expect(media.paused).toBe(false);
    expect(store.getState()).toMatchObject({ playingId: "y", isPlayingState: true, loadingTrack: false });
  });

  it("going back to the held track while another file loads plays it from the request's start", async () => {
    show(ASSETS);
    await playing("x");
    media.time = 40;
    slow.set("y", () => undefined);
    act(() => store.getState().playAsset("y"));
    await wait(0);
    act(() => store.getState().playAsset("x", 3));
    await wait(0);
    expect(media.loads).toEqual(["blob:x"]);
    expect(media.time).toBe(3);
    expect(media.paused).toBe(false);
    expect(store.getState()).toMatchObject({ playingId: "x", loadingTrack: false });
    // The file that comes late takes no one's place.
    act(() => slow.get("y")!());
    await wait(0);
    expect(media.loads).toEqual(["blob:x"]);
  });

  it.each<[string, (id: string) => void]>([
    ["the player page", playInQueue],
    ["the assets page", playOutsideQueue],
  ])("on %s, a second press while the chosen file loads keeps it from starting and never resumes the old track", async (_label, play) => {
    show(ASSETS);
    await playing("x");
    media.time = 1.26;
    act(() => media.el.pause());
    const plays = media.plays;
    slow.set("y", () => undefined);
    act(() => togglePlayAsset("y", play));
    await wait(0);
    expect(store.getState()).toMatchObject({ playingId: "y", isPlayingState: true, loadingTrack: true });
    await wait(350);
    act(() => togglePlayAsset("y", play));
    await wait(0);
    expect(media.plays).toBe(plays);
    expect(media.paused).toBe(true);
    expect(store.getState()).toMatchObject({ playingId: "y", isPlayingState: false, loadingTrack: true });

    act(() => slow.get("y")!());
    await wait(0);
    await canPlay();
    expect(media.plays).toBe(plays);
    expect(store.getState()).toMatchObject({ playingId: "y", isPlayingState: false, loadingTrack: false });
    // A third press plays it.
    act(() => togglePlayAsset("y", play));
    expect(media.plays).toBe(plays + 1);
  });

  it("a track whose file fails is named, and Play loads it again from where it stands", async () => {
    const toast = (await import("react-hot-toast")).default;
    const named = [asset("x"), { ...asset("c"), originalName: "Track C.wav" }];
    show(named);
    act(() => store.getState().playAsset("c", 27));
    await wait(0);
    loadFails(); // refused from memory
    loadFails(); // and from its address
    expect(toast.error).toHaveBeenCalledWith('Failed to play "Track C.wav"');
    expect(store.getState()).toMatchObject({ playingId: "c", isPlayingState: false, loadingTrack: false });
    expect(media.loads).toEqual(["blob:c", "https://backend.test/api/assets/c/file"]);

    // The file is back: Play fetches it afresh and plays it where the track stood.
    act(() => document.querySelector("button")!.click());
    expect(store.getState()).toMatchObject({ isPlayingState: true, loadingTrack: true });
    await wait(0);
    expect(media.loads).toHaveLength(3);
    await canPlay();
    expect(media.time).toBe(27);
    expect(media.paused).toBe(false);
    expect(store.getState()).toMatchObject({ playingId: "c", isPlayingState: true, loadingTrack: false });
  });

  it("a failed track chosen again from a list loads afresh instead of asking the dead file to play", async () => {
    show(ASSETS);
    act(() => store.getState().playAsset("y"));
    await wait(0);
    loadFails();
    loadFails();
    act(() => store.getState().playAsset("y"));
    await wait(0);
    expect(media.loads).toHaveLength(3);
    await canPlay();
    expect(store.getState()).toMatchObject({ playingId: "y", isPlayingState: true });
    expect(media.paused).toBe(false);
  });

  it.each<[string, string | null, boolean, boolean]>([
    ["a program start follows the start-up settings", null, true, false],
    ["a reload after the page left follows them too", "left", true, false],
    ["a page standing in for a lost one plays on what played", "open", true, true],
    ["a page standing in for a lost one keeps a paused track paused", "open", false, false],
  ])("%s", async (_label, mark, wasPlaying, plays) => {
    if (mark) sessionStorage.setItem("brevalon_page_open", mark);
    invoke.mockImplementation(async (cmd) =>
      cmd === "load_audio_session"
        ? {
            playing_id: "y",
            audio_current_time: 12.5,
            queue: ["x", "y"],
            queue_index: 1,
            volume: 0.3,
            is_muted: false,
            is_playing_state: wasPlaying,
            repeat_mode: "off",
            shuffle: false,
            timestamp: 1,
          }
        : null,
    );
    show(ASSETS);
    await wait(0);
    await canPlay();
    expect(media.time).toBe(12.5);
    expect(media.paused).toBe(!plays);
    expect(store.getState()).toMatchObject({ playingId: "y", isPlayingState: plays });
    // This page is open now; leaving it marks that it left.
    expect(sessionStorage.getItem("brevalon_page_open")).toBe("open");
    act(() => void window.dispatchEvent(new Event("pagehide")));
    expect(sessionStorage.getItem("brevalon_page_open")).toBe("left");
  });

  it("a seek made while the chosen file loads is where the track starts", async () => {
    show(ASSETS);
    await playing("x");
    store.getState().setAudioDuration((m) => ({ ...m, y: 80 }));
    slow.set("y", () => undefined);
    act(() => store.getState().playAsset("y"));
    await wait(0);
    act(() => seekLoaded("y", 0.5));
    act(() => slow.get("y")!());
    await wait(0);
    await canPlay();
    expect(media.time).toBe(40);
    expect(store.getState()).toMatchObject({ playingId: "y", audioCurrentTime: 40, isPlayingState: true });
  });
});
