import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./assetProxy", () => ({ getAssetUrl: (id: string) => `url:${id}` }));

import { playElement, seekOrStart } from "./playback";
import { audioElementRef, useAudioPlayerStore } from "./playerStore";

const store = useAudioPlayerStore;
const initial = store.getState();
let element: { currentTime: number; play: () => Promise<void> };

beforeEach(() => {
  store.setState(initial, true);
  element = { currentTime: 0, play: () => Promise.resolve() };
  audioElementRef.current = element as unknown as HTMLAudioElement;
});
afterEach(() => {
  audioElementRef.current = null;
});

describe("a seek on an asset's waveform", () => {
  it.each<[string, string | null, Record<string, number>, { start?: number; time: number }]>([
    ["within the loaded track", "a", { a: 200 }, { time: 50 }],
    ["the loaded track without a learned duration: nothing", "a", {}, { time: 0 }],
    ["another asset with a known duration starts at the point", "b", { a: 200 }, { start: 50, time: 0 }],
    ["another asset never played starts from 0", "b", {}, { start: 0, time: 0 }],
  ])("%s", (_label, playing, durations, expected) => {
    store.setState({ playingId: playing, audioDuration: durations });
    const start = vi.fn();
    seekOrStart("a", 0.25, start);
    if (expected.start === undefined) expect(start).not.toHaveBeenCalled();
    else expect(start).toHaveBeenCalledWith(expected.start);
    // The element is only moved within the loaded track, never for a track still to load.
    expect(element.currentTime).toBe(expected.time);
  });
});

describe("playElement", () => {
  it.each<[string, () => Promise<void>, boolean]>([
    ["a refused play leaves the track paused", () => Promise.reject(new DOMException("no", "NotAllowedError")), false],
    ["a play cut short by a new source leaves playback on", () => Promise.reject(new DOMException("new src", "AbortError")), true],
    ["a play that throws at once leaves the track paused", () => {
      throw new DOMException("no source", "NotSupportedError");
    }, false],
  ])("%s", async (_label, play, stillPlaying) => {
    store.setState({ isPlayingState: true });
    playElement({ play } as unknown as HTMLMediaElement);
    await new Promise((r) => setTimeout(r, 0));
    expect(store.getState().isPlayingState).toBe(stillPlaying);
  });
});
