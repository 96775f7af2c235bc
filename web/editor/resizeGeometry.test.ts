import { describe, expect, it } from "vitest";
import { snapValue } from "./canvasPoint";
import { resizeAnchor, resizeBox, rotationFromPointer, scaledStart, scaleWithBox, type Rect } from "./resizeGeometry";
import type { HandleKey } from "./canvasTypes";

const grid = (v: number) => snapValue(v, true);
const free = (v: number) => snapValue(v, false);
const box = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });

/** Drags `handle` of an unrotated box by (dx, dy) from a pointer start of (0, 0). */
function drag(start: Rect, handle: HandleKey, dx: number, dy: number, keepRatio: boolean, snap = grid) {
  return resizeBox({ start, handle, pointer: { x: dx, y: dy }, mouseStart: { x: 0, y: 0 }, rotation: 0, keepRatio, snap });
}

describe("resizeBox, unrotated", () => {
  it.each<[string, Rect, HandleKey, number, number, boolean, (v: number) => number, Rect]>([
    ["'e' with the ratio held, grid shown", box(0, 100, 200, 100), "e", 50, 0, true, grid, box(0, 88, 250, 126)],
    ["'e' with the ratio held, grid hidden", box(0, 100, 200, 100), "e", 50, 0, true, free, box(0, 88, 250, 125)],
    ["free 'w' past the right edge stops at 10 while x follows", box(100, 0, 100, 50), "w", 150, 0, false, grid, box(250, 0, 10, 50)],
    ["free 'se' snaps both sides", box(0, 0, 100, 100), "se", 7, 3, false, grid, box(0, 0, 108, 104)],
    ["free 'nw' moves the corner", box(10, 10, 100, 100), "nw", -20, -20, false, grid, box(-10, -10, 120, 120)],
    ["free 'n' past the bottom stays 10 high", box(0, 0, 100, 50), "n", 0, 80, false, grid, box(0, 80, 100, 10)],
    ["ratio 'se' follows the larger movement", box(0, 0, 200, 100), "se", 10, 40, true, grid, box(0, 0, 280, 140)],
    ["ratio 'nw' keeps the opposite corner", box(100, 100, 200, 100), "nw", 100, 0, true, grid, box(200, 150, 100, 50)],
    ["ratio 's' centres across", box(0, 0, 200, 100), "s", 0, 100, true, grid, box(-100, 0, 400, 200)],
  ])("%s", (_label, start, handle, dx, dy, ratio, snap, expected) => {
    expect(drag(start, handle, dx, dy, ratio, snap)).toEqual(expected);
  });

  it.each<[string, Rect, boolean]>([
    ["zero height, ratio asked", box(0, 0, 100, 0), true],
    ["zero width, ratio asked", box(0, 0, 0, 100), true],
    ["zero both, free", box(0, 0, 0, 0), false],
  ])("a box of %s gives finite numbers on every handle", (_label, start, ratio) => {
    for (const handle of ["nw", "ne", "sw", "se", "n", "s", "e", "w"] as HandleKey[]) {
      for (const rotation of [0, 30]) {
        const r = resizeBox({ start, handle, pointer: { x: 40, y: 30 }, mouseStart: { x: 0, y: 0 }, rotation, keepRatio: ratio, snap: grid });
        for (const v of Object.values(r)) expect(Number.isFinite(v), `${handle} at ${rotation}°`).toBe(true);
      }
    }
  });
});

describe("resizeBox, rotated", () => {
  /** Where a corner of a rotated box lies on the canvas. */
  function corner(r: Rect, rotation: number, handle: HandleKey) {
    // The anchor of the opposite handle is this handle's own corner.
    const opposite = { nw: "se", se: "nw", ne: "sw", sw: "ne" } as Record<string, HandleKey>;
    return resizeAnchor(r, rotation, opposite[handle]);
  }

  it.each([30, 90, -135])("'se' at %s° keeps the 'nw' corner where it was on screen", (rotation) => {
    const start = box(400, 300, 200, 100);
    const before = corner(start, rotation, "nw");
    const pointer = { x: 900, y: 800 };
    const after = resizeBox({ start, handle: "se", pointer, mouseStart: { x: 0, y: 0 }, rotation, keepRatio: false, snap: grid });
    const moved = corner(after, rotation, "nw");
    expect(moved.x).toBeCloseTo(before.x, 9);
    expect(moved.y).toBeCloseTo(before.y, 9);
    // and the 'se' corner is under the pointer once the size is free
    const se = corner(after, rotation, "se");
    if (after.width > 10 && after.height > 10) {
      expect(se.x).toBeCloseTo(pointer.x, 9);
      expect(se.y).toBeCloseTo(pointer.y, 9);
    }
  });

  it("holds the ratio on a rotated corner by the larger stretch", () => {
    const start = box(0, 0, 200, 100);
    // At 90° the box's width runs down the screen: a pointer 400 below the anchor doubles it.
    const anchor = resizeAnchor(start, 90, "se");
    const r = resizeBox({ start, handle: "se", pointer: { x: anchor.x - 50, y: anchor.y + 400 }, mouseStart: { x: 0, y: 0 }, rotation: 90, keepRatio: true, snap: grid });
    expect(r.width).toBeCloseTo(400, 9);
    expect(r.height).toBeCloseTo(200, 9);
  });
});

describe("scaleWithBox", () => {
  it("a text box twice the size doubles its font", () => {
    const start = scaledStart({ id: "t", type: "text", name: "t", x: 0, y: 0, width: 300, height: 120, fontSize: 24 });
    expect(scaleWithBox(start, box(0, 0, 300, 120), box(0, 0, 600, 240))).toEqual({ fontSize: 48 });
  });

  it("radii by the lesser factor, the shadow by the mean, absent fields stay absent", () => {
    const start = scaledStart({ id: "s", type: "shape", name: "s", x: 0, y: 0, width: 150, height: 150, borderRadius: 8, shadowBlur: 4, padding: 0 });
    expect(scaleWithBox(start, box(0, 0, 150, 150), box(0, 0, 300, 150))).toEqual({
      borderRadius: 8,
      shadowBlur: 6,
      shadowSpread: 0,
      shadowOffsetX: 0,
      shadowOffsetY: 0,
    });
  });

  it("a box that started at zero scales nothing into Infinity", () => {
    const start = scaledStart({ id: "z", type: "text", name: "z", x: 0, y: 0, width: 0, height: 0, fontSize: 24, shadowBlur: 2 });
    const out = scaleWithBox(start, box(0, 0, 0, 0), box(0, 0, 10, 10));
    expect(out).toEqual({ fontSize: 24, shadowBlur: 2, shadowSpread: 0, shadowOffsetX: 0, shadowOffsetY: 0 });
  });
});

describe("rotationFromPointer", () => {
  const c = { x: 100, y: 100 };
  it.each<[string, { x: number; y: number }, number]>([
    ["straight above", { x: 100, y: 0 }, 0],
    ["to the right", { x: 200, y: 100 }, 90],
    ["below", { x: 100, y: 200 }, 180],
    ["to the left", { x: 0, y: 100 }, 270],
    ["up and to the left", { x: 0, y: 0 }, -45],
  ])("%s gives %s", (_label, p, expected) => {
    expect(rotationFromPointer(c, p)).toBe(expected);
  });
});
