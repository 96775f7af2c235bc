import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { barAt, growthSteps, motionFits, progressMotion, progressTransforms, type ProgressSample } from "./progressMotion";
import type { ProgressFeed } from "./useProgressLayers";
import { fakeAnimate, removeAnimate, stubLayout, type FakeAnimation } from "./layers.test-helper";
import { Waveform } from "./Waveform";

/** translateX px and scaleY of a transform. */
function parse(transform: string): { x: number; scale: number } {
  const m = /translateX\((-?[\d.e-]+)px\)(?: scaleY\((-?[\d.e-]+)\))?/.exec(transform)!;
  return { x: Number(m[1]), scale: m[2] === undefined ? 1 : Number(m[2]) };
}

/** What keyframes show at `p` (0..1) of their run: linear, or in steps where a keyframe says so. */
function valueAt(frames: Keyframe[], p: number): { x: number; scale: number } {
  const offsets = frames.map((f, i) => f.offset ?? i / (frames.length - 1));
  let i = 0;
  while (i + 1 < frames.length && offsets[i + 1] <= p) i++;
  if (i + 1 >= frames.length) return parse(String(frames[i].transform));
  const a = parse(String(frames[i].transform));
  const b = parse(String(frames[i + 1].transform));
  let t = (p - offsets[i]) / (offsets[i + 1] - offsets[i]);
  const steps = /steps\((\d+), end\)/.exec(String(frames[i].easing ?? ""));
  if (steps) t = Math.floor(t * Number(steps[1])) / Number(steps[1]);
  return { x: a.x + (b.x - a.x) * t, scale: a.scale + (b.scale - a.scale) * t };
}

describe("progress motion", () => {
  const heights = [50, 100, 25, 75];
  const width = 10; // 1 px cells 2 px apart

  // Run from a start fraction, the keyframes show at each later moment what the
  // still placement of that moment shows: the same open window, and the same bar
  // grown as far, less at most one of its 4 growth steps.
  it.each<[number, number]>([
    [0, 0.1],
    [0, 0.3],
    [0.1, 0.6],
    [0.3, 0.3],
    [0.3, 0.55],
    [0.6, 0.95],
    [0.6, 0.74],
  ])("started at %s, at %s it shows what the still placement shows", (start, at) => {
    const motion = progressMotion(barAt(start, heights.length), heights, width, 4)!;
    const p = (at - motion.from) / (1 - motion.from);
    const still = progressTransforms(at, heights, width, 40);
    const open = (t: string) => Math.min(width, Math.max(0, parse(t).x + width));
    expect(open(`translateX(${valueAt(motion.box, p).x}px)`)).toBeCloseTo(open(still.box));
    expect(valueAt(motion.canvas, p).x).toBeCloseTo(-valueAt(motion.box, p).x);
    const bar = valueAt(motion.partial, p);
    const expected = parse(still.partial);
    const step = heights[barAt(at, heights.length)] / 100 / 4;
    expect(bar.scale).toBeLessThanOrEqual(expected.scale + 1e-9);
    expect(bar.scale).toBeGreaterThan(expected.scale - step - 1e-9);
    if (bar.scale > 0) expect(bar.x).toBeCloseTo(expected.x);
  });

  it.each<[number, number, number]>([
    [100, 1 / 60, 6],
    [300, 1 / 60, 2],
    [10, 1 / 3725, 3725],
    [5000, 1 / 60, 1],
  ])("%i bars, growing %s per second: each bar grows in %i steps of about 100 ms", (count, perSecond, steps) => {
    expect(growthSteps(count, perSecond)).toBe(steps);
  });

  it("has nothing to run once every bar is played", () => {
    expect(progressMotion(4, heights, width)).toBeUndefined();
  });

  it.each<[string, number, ProgressSample, boolean]>([
    ["on pace", 10, { at: 0.6, perSecond: 0.01 }, true],
    ["a sample 150 ms behind", 10, { at: 0.5985, perSecond: 0.01 }, true],
    ["a seek", 10, { at: 0.8, perSecond: 0.01 }, false],
    ["a stalled track", 10, { at: 0.5, perSecond: 0.01 }, false],
  ])("a motion from 0.5 with %s (%i s in, sample %o) fits: %s", (_label, elapsed, sample, fits) => {
    expect(motionFits(0.5, elapsed, sample, 600)).toBe(fits);
  });
});

describe("a waveform following a feed", () => {
  let animations: FakeAnimation[] = [];
  let layout: ReturnType<typeof stubLayout>;
  beforeEach(() => {
    animations = [];
    layout = stubLayout();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    removeAnimate();
  });

  function feedOf(first: ProgressSample) {
    let sample = first;
    const listeners = new Set<() => void>();
    const feed: ProgressFeed = {
      get: () => sample,
      subscribe: (l) => {
        listeners.add(l);
        return () => listeners.delete(l);
      },
    };
    const emit = (next: ProgressSample) =>
      act(() => {
        sample = next;
        listeners.forEach((l) => l());
      });
    return { feed, emit };
  }

  function show(feed: ProgressFeed) {
    render(<Waveform assetId="abc" waveformData={[50, 50, 50, 50]} progress={feed} isPlaying onSeek={() => undefined} />);
    act(() => layout.resize(28)); // 10 bars
  }
  const running = () => animations.filter((a) => !a.cancelled);
  const transforms = () => ({
    box: screen.getByTestId("waveform-played").style.transform,
    partial: screen.getByTestId("waveform-partial").style.transform,
  });

  it("runs at the track's pace, starts again only when the track leaves that pace, and stands still while paused", () => {
    animations = fakeAnimate();
    const { feed, emit } = feedOf({ at: 0.375, perSecond: 0.1 });
    show(feed);
    // From the start of the fourth bar (0.3) to the end: 7 s, 0.75 s of them run.
    expect(running().map((a) => [Math.round(Number(a.options.duration)), Math.round(a.currentTime)])).toEqual([
      [7000, 750],
      [7000, 750],
      [7000, 750],
    ]);
    const started = animations.length;

    for (const a of running()) a.currentTime += 1000;
    emit({ at: 0.475, perSecond: 0.1 });
    expect(animations).toHaveLength(started);

    emit({ at: 0.8, perSecond: 0.1 });
    expect(animations.slice(0, started).every((a) => a.cancelled)).toBe(true);
    expect(running().map((a) => Math.round(a.currentTime))).toEqual([0, 0, 0]);

    emit({ at: 0.85, perSecond: 0 });
    expect(running()).toEqual([]);
    expect(transforms()).toEqual({ box: "translateX(-5px)", partial: "translateX(24px) scaleY(0.25)" });
  });

  it("without animations, each new position is written to the layers", () => {
    const { feed, emit } = feedOf({ at: 0.375, perSecond: 0.1 });
    show(feed);
    expect(transforms()).toEqual({ box: "translateX(-20px)", partial: "translateX(9px) scaleY(0.375)" });
    emit({ at: 1, perSecond: 0.1 });
    expect(transforms()).toEqual({ box: "translateX(0px)", partial: "translateX(30px) scaleY(0)" });
  });
});
