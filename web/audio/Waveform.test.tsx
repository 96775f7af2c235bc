import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { stubLayout } from "./layers.test-helper";
import { Waveform } from "./Waveform";
import {
  barCountFor,
  fallbackHeights,
  formatTime,
  parseWaveformData,
  progressFill,
  resampleWaveform,
  widthChanged,
} from "./waveformMath";

describe("formatTime", () => {
  it.each<[number | undefined, string]>([
    [undefined, "0:00"],
    [0, "0:00"],
    [Number.NaN, "0:00"],
    [59.9, "0:59"],
    [60, "1:00"],
    [3725, "62:05"],
  ])("%s → %s", (seconds, text) => expect(formatTime(seconds)).toBe(text));
});

describe("parseWaveformData", () => {
  it.each<[string | undefined, number[] | undefined]>([
    ["[1,2,3]", [1, 2, 3]],
    ["[]", []],
    [undefined, undefined],
    ["", undefined],
    ['[1,"2"]', undefined],
    ['{"a":1}', undefined],
    ["not json", undefined],
  ])("%j", (text, expected) => expect(parseWaveformData(text)).toEqual(expected));
});

describe("bar heights", () => {
  it.each<[number[], number, number[]]>([
    [[0, 100], 8, [0, 14, 29, 43, 57, 71, 86, 100]],
    [[10, 20, 30], 8, [10, 13, 16, 19, 21, 24, 27, 30]],
    [[12.3, 45.6], 2, [12.3, 45.6]],
    [[33.5], 3, [34, 34, 34]],
    [[], 8, []],
  ])("resampleWaveform(%j, %i)", (values, count, expected) => {
    expect(resampleWaveform(values, count)).toEqual(expected);
  });

  it("the fallback shape depends only on the id and the count", () => {
    const abc = fallbackHeights("abc", 3);
    expect(abc.map((h) => h.toFixed(2))).toEqual(["84.79", "48.41", "45.72"]);
    expect(fallbackHeights("abc", 48).slice(0, 3)).toEqual(abc);
    expect(fallbackHeights("abd", 3)).not.toEqual(abc);
    for (const h of fallbackHeights("some-asset-id", 200)) expect(h >= 12 && h < 90).toBe(true);
  });

  it.each<[number, number]>([
    [30, 10],
    [20, 8],
    [0, 8],
    [301, 101],
  ])("a %i px waveform has %i bars", (width, count) => expect(barCountFor(width)).toBe(count));

  it.each<[number | null, number, boolean]>([
    [null, 100, true],
    [100, 102.9, false],
    [100, 97.1, false],
    [100, 103, true],
  ])("width %s → %s recounts: %s", (last, next, expected) => expect(widthChanged(last, next)).toBe(expected));

  it.each<[number, number, { full: number; partial: number }]>([
    [0, 4, { full: 0, partial: 0 }],
    [0.375, 4, { full: 1, partial: 0.5 }],
    [0.5, 4, { full: 2, partial: 0 }],
    [1, 4, { full: 4, partial: 0 }],
    [1.2, 4, { full: 4, partial: 0 }],
    [Number.NaN, 4, { full: 0, partial: 0 }],
  ])("progress %s on %i bars fills %j", (progress, count, expected) => {
    expect(progressFill(progress, count)).toEqual(expected);
  });
});

describe("Waveform", () => {
  let layout: ReturnType<typeof stubLayout>;
  beforeEach(() => {
    layout = stubLayout();
  });
  afterEach(() => vi.unstubAllGlobals());

  const view = (props: Partial<Parameters<typeof Waveform>[0]> = {}) => {
    const onSeek = vi.fn();
    render(<Waveform assetId="abc" progress={0} isPlaying={false} onSeek={onSeek} {...props} />);
    const box = screen.getByTestId("waveform");
    box.getBoundingClientRect = () => ({ left: 100, width: 200, top: 0, height: 40 }) as DOMRect;
    return { box, onSeek, bars: () => Number(box.querySelector("canvas")!.dataset.bars) };
  };

  it("counts its bars from its width, ignoring changes under 3 px", () => {
    const { bars } = view();
    expect(bars()).toBe(48);
    act(() => layout.resize(30));
    expect(bars()).toBe(10);
    act(() => layout.resize(32));
    expect(bars()).toBe(10);
    act(() => layout.resize(20));
    expect(bars()).toBe(8);
  });

  it.each<[number, string | null, string | null]>([
    [0, null, null],
    [0.375, "translateX(-20px)", "translateX(9px) scaleY(0.375)"],
    [1, "translateX(0px)", "translateX(30px) scaleY(0)"],
  ])("progress %s slides the played layer's window to the last full bar and grows the bar being crossed", (progress, window, partial) => {
    const { bars } = view({ progress, waveformData: [50, 50, 50, 50] });
    act(() => layout.resize(28));
    // 10 bars over 28 px: 1 px cells 2 px apart; at 0.375 three are full (the
    // window ends at 8 px), the fourth (at 9 px) is three quarters of its 20 px.
    expect(bars()).toBe(10);
    expect(screen.queryByTestId("waveform-played")?.style.transform ?? null).toBe(window);
    expect(screen.queryByTestId("waveform-partial")?.style.transform ?? null).toBe(partial);
  });

  it("seeks on press and while dragging, once per click", () => {
    const { box, onSeek } = view();
    fireEvent.pointerDown(box, { clientX: 150 });
    fireEvent.pointerMove(box, { clientX: 200 });
    fireEvent.pointerUp(box, { clientX: 200 });
    fireEvent.click(box, { clientX: 200 });
    fireEvent.pointerMove(box, { clientX: 250 });
    fireEvent.click(box, { clientX: 400 });
    expect(onSeek.mock.calls).toEqual([[0.25], [0.5], [1]]);
  });

  it.each<[string, number | undefined, number, string | null]>([
    ["a time label under the pointer", 120, 150, "0:30"],
    ["no label at the very left edge", 120, 100, null],
    ["no label without a duration", undefined, 150, null],
  ])("hovering shows the line with %s", (_label, duration, x, label) => {
    const { box } = view({ duration });
    fireEvent.pointerMove(box, { clientX: x });
    expect(box.querySelector(".bg-lime\\/80")).not.toBeNull();
    expect(screen.queryByTestId("waveform-time")?.textContent ?? null).toBe(label);
    fireEvent.pointerLeave(box);
    expect(box.querySelector(".bg-lime\\/80")).toBeNull();
  });
});
