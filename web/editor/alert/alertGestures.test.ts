import { describe, expect, it } from "vitest";
import type { OverlayElement } from "../overlayTypes";
import { canvasPointOf, frameBox, menuAddPosition, moveInteraction, pressElement, pressRotate, type CanvasSelection, type ElementPress } from "./alertGestures";

const shape = (id: string, extra: Partial<OverlayElement> = {}): OverlayElement => ({ id, type: "shape", name: id, x: 100, y: 50, width: 80, height: 40, ...extra });
/** An element as a stored layout may hold it: numbers missing or null. */
const bare = (id: string, extra: Record<string, unknown> = {}) => ({ id, type: "shape", name: id, ...extra }) as unknown as OverlayElement;
const elements = [shape("a"), shape("b", { x: 300 }), { ...shape("i"), type: "image", lockRatio: true }, shape("c", { lockRatio: true })];
const at = (id: string, extra: Partial<ElementPress> = {}): ElementPress => ({ id, point: { x: 110, y: 60 }, toggle: false, button: 0, ...extra });
const none: CanvasSelection = { selectedElement: null, selectedElements: [] };

describe("pressElement", () => {
  it.each<[string, CanvasSelection, ElementPress, CanvasSelection, string | null]>([
    ["a plain press selects the element alone and drags it", { selectedElement: "b", selectedElements: ["b"] }, at("a"), { selectedElement: "a", selectedElements: [] }, "drag"],
    ["a press on one of the multi-selection keeps it and drags", { selectedElement: "a", selectedElements: ["a", "b"] }, at("b"), { selectedElement: "a", selectedElements: ["a", "b"] }, "drag"],
    ["Ctrl adds to the multi-selection, primary when there is none", none, at("a", { toggle: true }), { selectedElement: "a", selectedElements: ["a"] }, null],
    ["Ctrl takes out again, the primary stays", { selectedElement: "a", selectedElements: ["a", "b"] }, at("b", { toggle: true }), { selectedElement: "a", selectedElements: ["a"] }, null],
    ["a right click selects without a gesture", none, at("a", { button: 2 }), { selectedElement: "a", selectedElements: [] }, null],
    ["a handle resizes", none, at("a", { handle: "se" }), { selectedElement: "a", selectedElements: [] }, "resize"],
    ["an element no longer there starts nothing", none, at("gone"), { selectedElement: "gone", selectedElements: [] }, null],
  ])("%s", (_, sel, press, selection, kind) => {
    const r = pressElement(elements, sel, press);
    expect(r.selection).toEqual(selection);
    expect(r.interaction?.kind ?? null).toBe(kind);
  });

  it("keeps the selection object when nothing changes", () => {
    const sel = { selectedElement: "a", selectedElements: ["a", "b"] };
    expect(pressElement(elements, sel, at("b")).selection).toBe(sel);
  });

  it.each([
    ["an image with its ratio locked", "i", true],
    ["a shape with lockRatio set", "c", false],
    ["a plain shape", "a", false],
  ])("the ratio is kept for %s: %s", (_, id, keepRatio) => {
    const r = pressElement(elements, none, at(id, { handle: "e" }));
    expect(r.interaction).toMatchObject({ kind: "resize", keepRatio });
  });
});

describe("moveInteraction", () => {
  const drag = (el: OverlayElement, from: { x: number; y: number }, to: { x: number; y: number }) =>
    moveInteraction(pressElement([el], none, at(el.id, { point: from })).interaction!, to, to).changes;
  const resize = (el: OverlayElement, handle: ElementPress["handle"], to: { x: number; y: number }) =>
    moveInteraction(pressElement([el], none, at(el.id, { handle, point: { x: 0, y: 0 } })).interaction!, to, to).changes;

  it.each<[string, OverlayElement, object]>([
    ["a plain element", shape("a"), { x: 140, y: 80 }],
    ["one stored without x and y", bare("n", { width: 10, height: 10 }), { x: 40, y: 30 }],
    ["one stored with null", bare("n", { x: null, y: null }), { x: 40, y: 30 }],
    ["one holding NaN", shape("n", { x: Number.NaN, y: Number.POSITIVE_INFINITY }), { x: 40, y: 30 }],
  ])("a drag of %s lands on finite numbers", (_, el, expected) => {
    expect(drag(el, { x: 0, y: 0 }, { x: 40, y: 30 })).toEqual(expected);
  });

  it.each<[string, OverlayElement, ElementPress["handle"], object]>([
    ["no size: the least size", bare("n"), "se", { x: 0, y: 0, width: 20, height: 20 }],
    ["null width, west handle", bare("n", { x: 50, y: 5, width: null, height: 30 }), "w", { x: 30, y: 5, width: 20, height: 30 }],
    ["a locked image without a height (no ratio to keep)", bare("n", { type: "image", lockRatio: true, width: 100 }), "e", { x: 0, y: 0, width: 110, height: 0 }],
  ])("a resize of %s", (_, el, handle, expected) => {
    const changes = resize(el, handle, handle === "e" ? { x: 10, y: 0 } : { x: 5, y: 5 });
    expect(changes).toEqual(expected);
  });

  it.each<[string, OverlayElement]>([
    ["a plain element", shape("a", { rotation: 10 })],
    ["one without position, size or rotation", bare("n")],
    ["one holding null", bare("n", { x: null, y: null, width: null, height: null, rotation: null })],
  ])("a rotation of %s is a finite angle", (_, el) => {
    const it = pressRotate(el, { x: 0, y: 0 }, Number.NaN, { x: 300, y: 0 });
    const { changes } = moveInteraction(it, { x: 0, y: 0 }, { x: 0, y: 300 });
    expect(Number.isFinite(changes.rotation)).toBe(true);
  });

  it("the knob's centre is the element's, at the drawn scale, from the canvas corner on screen", () => {
    const it = pressRotate(shape("a"), { x: 10, y: 20 }, 0.5, { x: 80, y: 0 });
    expect(it).toMatchObject({ kind: "rotate", start: { centerX: 80, centerY: 55, startRotation: 0 } });
    const { changes } = moveInteraction(it, { x: 0, y: 0 }, { x: 130, y: 55 });
    expect(changes.rotation).toBeCloseTo(90, 10);
  });
});

describe("points and boxes", () => {
  it.each([
    [{ left: 10, top: 20 }, 1, { x: 15.4, y: 20 }, { x: 5, y: 0 }],
    [{ left: 10, top: 20 }, 0.5, { x: 60, y: 70 }, { x: 100, y: 100 }],
    [{ left: 10, top: 20 }, 0, { x: 60, y: 70 }, { x: 50, y: 50 }],
    [undefined, 1, { x: 60, y: 70 }, { x: 0, y: 0 }],
  ])("the canvas point from corner %j at scale %d for %j is %j", (corner, scale, client, expected) => {
    expect(canvasPointOf(corner, scale, client)).toEqual(expected);
  });

  it.each([
    [{ x: 10, y: 10 }, { x: 0, y: 0 }],
    [{ x: 300, y: 200 }, { x: 225, y: 150 }],
  ])("a right click at %j adds at %j", (menu, expected) => {
    expect(menuAddPosition(menu)).toEqual(expected);
  });

  it("a frame around an element without numbers is drawn at finite places", () => {
    expect(frameBox(bare("n"), null)).toEqual({ x: 0, y: 0, width: 0, height: 0, rotation: 0 });
    const fit = { visibleX: 5, visibleY: 0, visibleW: 50, visibleH: 40, imgLeft: 0, imgTop: 0, fullDisplayW: 50, fullDisplayH: 40 };
    expect(frameBox(shape("a"), fit)).toEqual({ x: 105, y: 50, width: 50, height: 40, rotation: 0 });
    expect(frameBox(shape("a", { rotation: 30 }), fit)).toEqual({ x: 100, y: 50, width: 80, height: 40, rotation: 30 });
  });
});
