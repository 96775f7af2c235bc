import { describe, expect, it } from "vitest";
import { copyMember, groupResize, groupRotate } from "./groupTransform";
import type { OverlayElement } from "./overlayTypes";

const el = (id: string, x: number, y: number, width: number, height: number, extra: Partial<OverlayElement> = {}): OverlayElement => ({
  id, type: "shape", name: id, x, y, width, height, groupId: "g", ...extra,
});

// Two members spanning the box (0, 0) to (200, 100).
const members = [el("a", 0, 0, 100, 50, { borderRadius: 8, fontSize: 20 }), el("b", 100, 50, 100, 50)].map(copyMember);
const box = { x: 0, y: 0, width: 200, height: 100 };
const round = (patches: ReturnType<typeof groupResize>) =>
  patches.map((p) => Object.fromEntries(Object.entries(p).map(([k, v]) => [k, typeof v === "number" ? Math.round(v * 1000) / 1000 || 0 : v])));

describe("groupResize", () => {
  it("a locked group keeps its proportions by the larger corner stretch", () => {
    const out = groupResize({ handle: "se", pointer: { x: 200, y: 0 }, mouseStart: { x: 0, y: 0 }, box, rotation: 0, locked: true, members });
    // right edge +200 → factor 2 for both sides
    expect(round(out)).toEqual([
      { id: "a", x: 0, y: 0, width: 200, height: 100, borderRadius: 16, fontSize: 40 },
      { id: "b", x: 200, y: 100, width: 200, height: 100 },
    ]);
  });

  it("a locked group dragged by a left corner keeps its bottom-right corner", () => {
    const out = groupResize({ handle: "nw", pointer: { x: 100, y: 50 }, mouseStart: { x: 0, y: 0 }, box, rotation: 0, locked: true, members });
    expect(round(out)).toEqual([
      { id: "a", x: 100, y: 50, width: 50, height: 25, borderRadius: 4, fontSize: 10 },
      { id: "b", x: 150, y: 75, width: 50, height: 25 },
    ]);
  });

  it("an unlocked group stretches each side on its own and scales fields by the lesser factor", () => {
    const out = groupResize({ handle: "e", pointer: { x: 200, y: 0 }, mouseStart: { x: 0, y: 0 }, box, rotation: 0, locked: false, members });
    expect(round(out)).toEqual([
      { id: "a", x: 0, y: 0, width: 200, height: 50, borderRadius: 8, fontSize: 20 },
      { id: "b", x: 200, y: 50, width: 200, height: 50 },
    ]);
  });

  it("dragged by 'n' past its bottom it stays at least 10 high", () => {
    const out = groupResize({ handle: "n", pointer: { x: 0, y: 300 }, mouseStart: { x: 0, y: 0 }, box, rotation: 0, locked: false, members });
    const top = Math.min(...out.map((m) => m.y!));
    const bottom = Math.max(...out.map((m) => m.y! + m.height!));
    expect(bottom - top).toBeCloseTo(10, 9);
  });

  it("a rotated group scales in its own frame about the fixed corner", () => {
    // At 180° the 'se' handle sits at the box's top-left on screen; the fixed corner is (200, 100).
    const out = groupResize({ handle: "se", pointer: { x: -200, y: -100 }, mouseStart: { x: 0, y: 0 }, box, rotation: 180, locked: true, members });
    expect(round(out)).toEqual([
      { id: "a", x: -200, y: -100, width: 200, height: 100, borderRadius: 16, fontSize: 40 },
      { id: "b", x: 0, y: 0, width: 200, height: 100 },
    ]);
  });

  it("a group whose members have no size gives finite numbers", () => {
    const flat = [el("z", 50, 50, 0, 0)].map(copyMember);
    const out = groupResize({ handle: "se", pointer: { x: 30, y: 30 }, mouseStart: { x: 0, y: 0 }, box: { x: 50, y: 50, width: 0, height: 0 }, rotation: 0, locked: true, members: flat });
    for (const v of Object.values(out[0])) if (typeof v === "number") expect(Number.isFinite(v)).toBe(true);
  });
});

describe("groupRotate", () => {
  it("turning by 90° moves the members' centres around the box centre and adds 90 to each", () => {
    const copies = [el("a", 0, 0, 100, 50, { rotation: 10 }), el("b", 100, 50, 100, 50)].map(copyMember);
    // Pointer straight to the right of the centre (100, 50): 90°.
    const out = groupRotate({ center: { x: 100, y: 50 }, pointer: { x: 300, y: 50 }, startRotation: 0, members: copies });
    expect(out.rotation).toBe(90);
    const centres = out.members.map((m, i) => ({
      id: m.id,
      cx: Math.round((m.x + copies[i].width / 2) * 1000) / 1000,
      cy: Math.round((m.y + copies[i].height / 2) * 1000) / 1000,
      rotation: m.rotation,
    }));
    // a's centre (50, 25) is 50 left of and 25 above the centre: turned clockwise, 25 right and 50 above.
    expect(centres).toEqual([
      { id: "a", cx: 125, cy: 0, rotation: 100 },
      { id: "b", cx: 75, cy: 100, rotation: 90 },
    ]);
  });

  it("counts the turn from the group's own start rotation", () => {
    const copies = [el("a", 0, 0, 10, 10, { rotation: 30 })].map(copyMember);
    const out = groupRotate({ center: { x: 5, y: 5 }, pointer: { x: 10, y: 5 }, startRotation: 90, members: copies });
    expect(out).toEqual({ rotation: 90, members: [{ id: "a", x: 0, y: 0, rotation: 30 }] });
  });
});
