import { describe, expect, it } from "vitest";
import type { OverlayElement } from "../overlayTypes";
import { containFitRect, dragTo, resizeAlert, rotateAlert, type Handle, type Rect } from "./alertGeometry";

describe("dragTo", () => {
  it.each([
    [{ x: 150, y: 80 }, { x: 140, y: 75 }],
    [{ x: 5, y: -40 }, { x: 0, y: 0 }], // past the left and top edges: held at 0
    [{ x: 5000, y: 3000 }, { x: 4990, y: 2995 }], // past the right and bottom: moves on
  ])("pointer %j puts the element at %j", (point, expected) => {
    expect(dragTo({ offsetX: 10, offsetY: 5 }, point)).toEqual(expected);
  });
});

describe("resizeAlert", () => {
  // A 100 × 50 box at (200, 100), grabbed at (0, 0).
  const start = (handle: Handle) => ({ handle, startX: 200, startY: 100, startW: 100, startH: 50, mouseX: 0, mouseY: 0 });
  it.each<[Handle, number, number, boolean, Rect]>([
    ["e", 30, 99, false, { x: 200, y: 100, width: 130, height: 50 }],
    ["s", 99, 30, false, { x: 200, y: 100, width: 100, height: 80 }],
    ["se", 30, 10, false, { x: 200, y: 100, width: 130, height: 60 }],
    ["w", -30, 0, false, { x: 170, y: 100, width: 130, height: 50 }],
    // "w" past the right edge: width 20, right edge kept at 300
    ["w", 500, 0, false, { x: 280, y: 100, width: 20, height: 50 }],
    ["n", 0, 100, false, { x: 200, y: 130, width: 100, height: 20 }],
    ["nw", 10, 10, false, { x: 210, y: 110, width: 90, height: 40 }],
    ["e", -500, 0, false, { x: 200, y: 100, width: 20, height: 50 }],
    // ratio kept: "se" takes its size from the vertical movement, since "s" runs after "e"
    ["se", 100, 10, true, { x: 200, y: 100, width: 120, height: 60 }],
    ["e", 100, 0, true, { x: 200, y: 100, width: 200, height: 100 }],
    // ratio kept on "nw": the bottom-right corner stays at (300, 150)
    ["nw", -20, -10, true, { x: 180, y: 90, width: 120, height: 60 }],
  ])("%s by (%d, %d), ratio %s", (handle, dx, dy, ratio, expected) => {
    expect(resizeAlert(start(handle), { x: dx, y: dy }, ratio)).toEqual(expected);
  });

  it.each([
    [0, 50],
    [100, 0],
  ])("a %d × %d box with its ratio locked resizes without dividing by zero", (startW, startH) => {
    const r = resizeAlert({ handle: "se", startX: 0, startY: 0, startW, startH, mouseX: 0, mouseY: 0 }, { x: 30, y: 30 }, true);
    expect(Object.values(r).every(Number.isFinite)).toBe(true);
    expect(r.width).toBeGreaterThanOrEqual(20);
    expect(r.height).toBeGreaterThanOrEqual(20);
  });
});

describe("rotateAlert", () => {
  const centre = { centerX: 100, centerY: 100 };
  it.each([
    [{ x: 200, y: 100 }, { x: 100, y: 200 }, 0, 90],
    [{ x: 200, y: 100 }, { x: 100, y: 0 }, 30, -60],
    [{ x: 200, y: 100 }, { x: 200, y: 150 }, 0, (Math.atan2(50, 100) * 180) / Math.PI], // unrounded
    [{ x: 100, y: 0 }, { x: 100, y: 200 }, 350, 530], // not wrapped into a range
  ])("from %j to %j starting at %d° gives %d°", (from, to, startRotation, expected) => {
    const startAngle = Math.atan2(from.y - 100, from.x - 100);
    expect(rotateAlert({ ...centre, startRotation, startAngle }, to)).toBeCloseTo(expected, 10);
  });
});

describe("containFitRect", () => {
  const image = (extra: Partial<OverlayElement>): OverlayElement => ({
    id: "i", type: "image", name: "Image", x: 0, y: 0, width: 150, height: 150, src: "/api/assets/a/file",
    naturalWidth: 200, naturalHeight: 100, ...extra,
  });
  it("a wide picture spans the box width, centred vertically", () => {
    expect(containFitRect(image({}))).toEqual({
      visibleX: 0, visibleY: 37.5, visibleW: 150, visibleH: 75, imgLeft: -0, imgTop: -0, fullDisplayW: 150, fullDisplayH: 75,
    });
  });
  it("crops count in picture pixels", () => {
    expect(containFitRect(image({ cropLeft: 50 }))).toEqual({
      visibleX: 0, visibleY: 25, visibleW: 150, visibleH: 100, imgLeft: -50, imgTop: -0, fullDisplayW: 200, fullDisplayH: 100,
    });
  });
  it("a tall picture spans the box height, centred horizontally", () => {
    expect(containFitRect(image({ naturalWidth: 50, naturalHeight: 100 }))).toMatchObject({ visibleX: 37.5, visibleY: 0, visibleW: 75, visibleH: 150 });
  });
  it.each<[string, Partial<OverlayElement>]>([
    ["no src", { src: "" }],
    ["cover", { objectFit: "cover" }],
    ["fill", { objectFit: "fill" }],
    ["no natural size", { naturalWidth: 0 }],
    ["zero width", { width: 0 }],
    ["zero height", { height: 0 }],
    ["not an image", { type: "shape" }],
  ])("none for %s", (_, extra) => {
    expect(containFitRect(image(extra))).toBeNull();
  });
});
