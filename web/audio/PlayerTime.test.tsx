import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { fakeAnimate, removeAnimate, type FakeAnimation } from "./layers.test-helper";
import { useAudioPlayerStore } from "./playerStore";
import { PlayerTime, secondDigits } from "./PlayerTime";

const store = useAudioPlayerStore;
const initial = store.getState();

describe("secondDigits", () => {
  it.each<[number, { tens: number; ones: number }]>([
    [0, { tens: 0, ones: 0 }],
    [9.99, { tens: 0, ones: 9 }],
    [59.5, { tens: 5, ones: 9 }],
    [3725, { tens: 0, ones: 5 }],
    [-3, { tens: 0, ones: 0 }],
    [Number.NaN, { tens: 0, ones: 0 }],
  ])("%s s", (seconds, digits) => expect(secondDigits(seconds)).toEqual(digits));
});

describe("PlayerTime", () => {
  let animations: FakeAnimation[] = [];
  beforeEach(() => {
    animations = [];
    store.setState(initial, true);
  });
  afterEach(() => {
    removeAnimate();
  });

  const time = () => screen.getByTestId("player-time");
  const columns = () => ["player-time-tens", "player-time-ones"].map((id) => screen.getByTestId(id).style.transform);
  const set = (state: Partial<ReturnType<typeof store.getState>>) => act(() => store.setState(state));

  it("shows the paused position: minutes as text, the seconds' columns at their digits, the whole in its label", () => {
    store.setState({ playingId: "x", audioCurrentTime: 754.6, audioDuration: { x: 3725 } });
    render(<PlayerTime />);
    expect(time().getAttribute("aria-label")).toBe("12:34 / 62:05");
    expect(time().textContent).toMatch(/^12:/);
    expect(columns()).toEqual(["translateY(-3rem)", "translateY(-4rem)"]);
    set({ audioCurrentTime: 5 });
    expect(time().getAttribute("aria-label")).toBe("0:05 / 62:05");
    expect(columns()).toEqual(["translateY(0rem)", "translateY(-5rem)"]);
  });

  it("rolls while playing, is set again only when the position leaves the columns' pace, and stops on pause", () => {
    animations = fakeAnimate();
    store.setState({ playingId: "x", audioCurrentTime: 83.5, audioDuration: { x: 200 }, isPlayingState: true });
    render(<PlayerTime />);
    // Tens over a minute, ones over ten seconds, each at its place in its round.
    expect(animations.map((a) => [a.options.duration, a.currentTime])).toEqual([
      [60_000, 23_500],
      [10_000, 3_500],
    ]);
    for (const a of animations) a.currentTime += 1000;
    set({ audioCurrentTime: 84.55 });
    expect(animations).toHaveLength(2);
    expect(time().getAttribute("aria-label")).toBe("1:24 / 3:20");

    set({ audioCurrentTime: 150 });
    expect(animations.slice(0, 2).every((a) => a.cancelled)).toBe(true);
    expect(animations.slice(2).map((a) => a.currentTime)).toEqual([30_000, 0]);

    set({ isPlayingState: false, audioCurrentTime: 150.4 });
    expect(animations.every((a) => a.cancelled)).toBe(true);
    expect(columns()).toEqual(["translateY(-3rem)", "translateY(0rem)"]);
  });

  it("shows a dash with nothing loaded, also once a track has stopped, and no label of the stopped track", () => {
    render(<PlayerTime />);
    expect(time().textContent).toBe("—");
    set({ playingId: "x", audioCurrentTime: 0, audioDuration: { x: 4 } });
    expect(time().getAttribute("aria-label")).toBe("0:00 / 0:04");
    set({ playingId: null });
    expect(time().textContent).toBe("—");
    expect(time().hasAttribute("aria-label")).toBe(false);
  });
});
