import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("react-hot-toast", () => ({ default: { error: vi.fn(), success: vi.fn() } }));
vi.mock("./assetProxy", () => ({
  getAssetUrl: (id: string) => `https://backend.test/api/assets/${id}/file`,
  loadAssetUrl: (id: string) => Promise.resolve(`blob:${id}`),
  retainAssetUrl: () => () => undefined,
  directAssetFileUrl: (id: string) => `https://backend.test/api/assets/${id}/file`,
}));

import { isMediaStarting, mediaSourceOf, setMediaSource, START_WAIT_LIMIT_MS } from "./mediaSource";
import { useAudioPlayerStore } from "./playerStore";
import { usePlayerEngine } from "./usePlayerEngine";

/** A media element whose loading state the test sets; every source it is given is a load. */
interface Fake {
  el: HTMLAudioElement;
  loads: string[];
  emptied: number;
  readyState: number;
  networkState: number;
  error: MediaError | null;
}

function fake(el: HTMLAudioElement = document.createElement("audio")): Fake {
  const f: Fake = { el, loads: [], emptied: 0, readyState: 0, networkState: 0, error: null };
  Object.defineProperty(el, "readyState", { get: () => f.readyState });
  Object.defineProperty(el, "networkState", { get: () => f.networkState });
  Object.defineProperty(el, "error", { get: () => f.error });
  Object.defineProperty(el, "src", {
    get: () => el.getAttribute("src") ?? "",
    set: (v: string) => {
      el.setAttribute("src", v);
      f.loads.push(v);
      // A new file starts: it loads and nothing of it is known.
      [f.readyState, f.networkState, f.error] = [0, 2, null];
    },
  });
  el.load = () => {
    f.emptied++;
    [f.readyState, f.networkState] = [0, 0];
  };
  return f;
}

/** What reaches the element's own listeners, as the page's handlers see it. */
function heard(el: HTMLElement) {
  const events: string[] = [];
  for (const type of ["durationchange", "loadedmetadata", "canplay", "error", "play", "pause"])
    el.addEventListener(type, () => events.push(type));
  return events;
}

const fire = (el: HTMLElement, type: string) => el.dispatchEvent(new Event(type));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("media source changes", () => {
  it.each([
    ["an empty element", (f: Fake) => void f],
    ["a file whose metadata is known", (f: Fake) => ((f.el.src = "blob:a"), (f.readyState = 1))],
    ["a file that failed", (f: Fake) => ((f.el.src = "blob:a"), (f.error = { code: 4 } as MediaError))],
    ["a file that waits to be asked for (preload none)", (f: Fake) => ((f.el.src = "blob:a"), (f.networkState = 1))],
  ])("are made at once on %s", (_, given) => {
    const f = fake();
    given(f);
    expect(isMediaStarting(f.el)).toBe(false);
    setMediaSource(f.el, "blob:b");
    expect(f.loads.at(-1)).toBe("blob:b");
  });

  it("wait while the file starts, then make only the newest change once its metadata is there", () => {
    const f = fake();
    f.el.src = "blob:a";
    const events = heard(f.el);
    setMediaSource(f.el, "blob:b");
    setMediaSource(f.el, "blob:c");
    expect(f.loads).toEqual(["blob:a"]);
    expect(mediaSourceOf(f.el)).toBe("blob:c");

    // What the replaced file reports concerns nobody; the page's own play and pause still arrive.
    fire(f.el, "durationchange");
    fire(f.el, "pause");
    fire(f.el, "loadedmetadata");
    expect(f.loads).toEqual(["blob:a", "blob:c"]);
    expect(events).toEqual(["pause"]);
    // From here on the new file speaks for itself.
    fire(f.el, "durationchange");
    expect(events).toEqual(["pause", "durationchange"]);
  });

  it("end the wait when the starting file fails, without its failure reaching the page", () => {
    const f = fake();
    f.el.src = "blob:a";
    const events = heard(f.el);
    setMediaSource(f.el, "blob:b");
    fire(f.el, "error");
    expect(f.loads).toEqual(["blob:a", "blob:b"]);
    expect(events).toEqual([]);
  });

  it("empty the element only once the file has started", () => {
    const f = fake();
    f.el.src = "blob:a";
    setMediaSource(f.el, null);
    expect([f.el.getAttribute("src"), f.emptied]).toEqual(["blob:a", 0]);
    expect(mediaSourceOf(f.el)).toBe("");
    fire(f.el, "loadedmetadata");
    expect([f.el.getAttribute("src"), f.emptied]).toEqual([null, 1]);
  });

  it("need no change when the file that starts is wanted again, and leave its reports to the page", () => {
    const f = fake();
    f.el.src = "blob:a";
    const events = heard(f.el);
    setMediaSource(f.el, "blob:b");
    setMediaSource(f.el, "blob:a");
    setMediaSource(f.el, "blob:a");
    fire(f.el, "loadedmetadata");
    vi.advanceTimersByTime(START_WAIT_LIMIT_MS);
    expect(f.loads).toEqual(["blob:a"]);
    expect(events).toEqual(["loadedmetadata"]);
  });

  it("stop waiting for a start that never ends", () => {
    const f = fake();
    f.el.src = "blob:a";
    setMediaSource(f.el, "blob:b");
    vi.advanceTimersByTime(START_WAIT_LIMIT_MS - 1);
    expect(f.loads).toEqual(["blob:a"]);
    vi.advanceTimersByTime(1);
    expect(f.loads).toEqual(["blob:a", "blob:b"]);
  });
});

describe("the player engine while a file starts", () => {
  const store = useAudioPlayerStore;
  const initial = store.getState();
  beforeEach(() => {
    store.setState(initial, true);
    window.__BREVALON__ = { invoke: vi.fn(async () => null), listen: vi.fn(), metadata: { windowLabel: "main" } };
  });
  afterEach(() => {
    delete window.__BREVALON__;
  });

  function Harness() {
    const { audioRef, elementEvents } = usePlayerEngine([]);
    return <audio ref={audioRef} {...elementEvents} />;
  }

  it("puts a newly chosen track in only once the previous file has started, and gives it none of that file's news", async () => {
    render(<Harness />);
    const f = fake(document.querySelector("audio")!);
    f.el.play = vi.fn(() => Promise.resolve());
    act(() => store.getState().playAsset("x"));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(f.loads).toEqual(["blob:x"]);

    // Next, while x's file is still starting: y waits.
    act(() => store.getState().playAsset("y"));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(f.loads).toEqual(["blob:x"]);
    Object.defineProperty(f.el, "duration", { configurable: true, get: () => 300 });
    fire(f.el, "durationchange");
    expect(store.getState().audioDuration.y).toBeUndefined();

    fire(f.el, "loadedmetadata");
    expect(f.loads).toEqual(["blob:x", "blob:y"]);
    Object.defineProperty(f.el, "duration", { configurable: true, get: () => 42 });
    await act(async () => void fire(f.el, "canplay"));
    expect(f.el.play).toHaveBeenCalled();
    fire(f.el, "durationchange");
    expect(store.getState().audioDuration.y).toBe(42);
  });
});
