import { describe, expect, it } from "vitest";
import { fitCanvasScale, gridStep } from "./canvasFit";
import { toCanvasPoint } from "./canvasPoint";

const canvas = { width: 1920, height: 1080 };

describe("fitCanvasScale", () => {
  it.each<[string, { width: number; height: number }, number]>([
    ["a roomy column keeps half size", { width: 1200, height: 900 }, 0.5],
    ["a narrow column scales down to its width", { width: 576, height: 700 }, 0.3],
    ["a low column scales down to its height", { width: 1200, height: 270 }, 0.25],
    ["an unmeasured column keeps half size", { width: 0, height: 0 }, 0.5],
  ])("%s", (_label, room, expected) => {
    expect(fitCanvasScale(room, canvas)).toBeCloseTo(expected, 9);
  });
});

describe("toCanvasPoint", () => {
  function frame(scale: string | null) {
    const el = document.createElement("div");
    if (scale !== null) el.setAttribute("data-canvas-scale", scale);
    el.style.borderLeftWidth = "1px";
    el.style.borderTopWidth = "1px";
    el.style.borderStyle = "solid";
    el.getBoundingClientRect = () => ({ left: 100, top: 50, right: 0, bottom: 0, width: 0, height: 0, x: 100, y: 50, toJSON: () => ({}) });
    return { current: el };
  }

  it.each<[string, string | null, { x: number; y: number }]>([
    ["at half size", "0.5", { x: 200, y: 100 }],
    ["at the scale the frame states", "0.25", { x: 400, y: 200 }],
    ["at half size when the frame states none", null, { x: 200, y: 100 }],
  ])("converts %s", (_label, scale, expected) => {
    expect(toCanvasPoint({ clientX: 201, clientY: 101 }, frame(scale))).toEqual(expected);
  });

  it("gives the origin without a frame", () => {
    expect(toCanvasPoint({ clientX: 5, clientY: 5 }, { current: null })).toEqual({ x: 0, y: 0 });
  });
});

describe("gridStep", () => {
  it.each([
    [0.5, 20],
    [0.3, 40],
    [0.1, 100],
    [0.02, 200],
  ])("at scale %s the dots are %s canvas pixels apart", (scale, step) => {
    expect(gridStep(scale)).toBe(step);
  });
});
