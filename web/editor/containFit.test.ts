import { describe, expect, it } from "vitest";
import { containFitRect } from "./alert/alertGeometry";
import { imageContainFit } from "./canvasGeometry";
import { containFit } from "./containFit";
import type { OverlayElement } from "./overlayTypes";
import { holdsRatio } from "./resizeGeometry";

// A 200 × 100 picture in a 150 × 150 box: drawn at (0, 37.5), 150 × 75.
const img = (extra: Record<string, unknown>): OverlayElement =>
  ({ id: "i", type: "image", name: "Image", x: 0, y: 0, width: 150, height: 150, src: "/api/assets/a/file", naturalWidth: 200, naturalHeight: 100, ...extra }) as OverlayElement;
const WHOLE = { x: 0, y: 37.5, width: 150, height: 75, imgLeft: -0, imgTop: -0, fullDisplayW: 150, fullDisplayH: 75 };

// The cases in which the two canvases' own fits used to disagree.
describe("containFit, one rule for both canvases", () => {
  it.each<[string, Record<string, unknown>, object | null]>([
    ["a fit stored as null counts as unset: drawn whole", { objectFit: null }, WHOLE],
    ["an empty fit is another fit", { objectFit: "" }, null],
    ["a box without width has no ratio", { width: 0 }, null],
    ["a box without height has no ratio", { height: 0 }, null],
    ["a negative width", { width: -150 }, null],
    ["a box stored without a width", { width: undefined }, null],
    ["a box stored with a null height", { height: null }, null],
  ])("%s", (_label, extra, expected) => {
    const el = img(extra);
    expect(containFit(el)).toEqual(expected);
    // Both canvases' names give the same answer in their own form.
    expect(imageContainFit(el)).toEqual(expected);
    expect(containFitRect(el)).toEqual(
      expected && { visibleX: WHOLE.x, visibleY: WHOLE.y, visibleW: WHOLE.width, visibleH: WHOLE.height, imgLeft: -0, imgTop: -0, fullDisplayW: 150, fullDisplayH: 75 },
    );
  });

  it("a picture drawn whole keeps its ratio when resized, also with a fit stored as null", () => {
    expect(holdsRatio(img({ objectFit: null }))).toBe(true);
    expect(holdsRatio(img({ objectFit: "fill" }))).toBe(false);
  });
});
