import { describe, expect, it } from "vitest";
import { groupBounds, imageContainFit, positionLabelText, rotatedCursor } from "./canvasGeometry";
import type { OverlayElement } from "./overlayTypes";

const img = (extra: Partial<OverlayElement> = {}): OverlayElement => ({
  id: "i", type: "image", name: "Image 1", x: 0, y: 0, width: 150, height: 150, src: "/api/assets/a/file",
  naturalWidth: 200, naturalHeight: 100, ...extra,
});

describe("imageContainFit", () => {
  it.each<[string, Partial<OverlayElement>]>([
    ["another type", { type: "shape" }],
    ["an empty src", { src: "" }],
    ["fill fit", { objectFit: "fill" }],
    ["no natural width", { naturalWidth: undefined }],
    ["a zero natural height", { naturalHeight: 0 }],
  ])("is null for %s", (_label, extra) => {
    expect(imageContainFit(img(extra))).toBeNull();
  });

  it.each<[string, Partial<OverlayElement>, object]>([
    ["a wide picture spans the width", {}, { x: 0, y: 37.5, width: 150, height: 75, imgLeft: -0, imgTop: -0, fullDisplayW: 150, fullDisplayH: 75 }],
    ["a left crop counts in picture pixels", { cropLeft: 50 }, { x: 0, y: 25, width: 150, height: 100, imgLeft: -50, imgTop: -0, fullDisplayW: 200, fullDisplayH: 100 }],
    ["a tall picture spans the height", { naturalWidth: 100, naturalHeight: 300, width: 300, height: 150 }, { x: 125, y: 0, width: 50, height: 150, fullDisplayW: 50, fullDisplayH: 150 }],
    ["an explicit contain behaves as absent", { objectFit: "contain" }, { x: 0, y: 37.5, width: 150, height: 75 }],
    ["crops beyond the picture keep one pixel", { cropLeft: 150, cropRight: 100 }, { width: 1.5, height: 150 }],
  ])("%s", (_label, extra, expected) => {
    expect(imageContainFit(img(extra))).toMatchObject(expected);
  });
});

describe("rotatedCursor", () => {
  it.each<[string, number, string]>([
    ["nw-resize", 0, "nw-resize"],
    ["nw-resize", 30, "n-resize"],
    ["nw-resize", 22.5, "n-resize"],
    ["nw-resize", -22.5, "nw-resize"],
    ["nw-resize", 90, "ne-resize"],
    ["nw-resize", -90, "sw-resize"],
    ["w-resize", 45, "nw-resize"],
    ["e-resize", 360, "e-resize"],
    ["se-resize", -405, "e-resize"],
    ["n-resize", 720 + 180, "s-resize"],
    ["grab", 90, "grab"],
  ])("%s turned %s° shows %s", (cursor, rotation, expected) => {
    expect(rotatedCursor(cursor, rotation)).toBe(expected);
  });
});

describe("groupBounds", () => {
  it("spans the members' unrotated boxes, hidden ones included", () => {
    const els: OverlayElement[] = [
      { id: "a", type: "shape", name: "a", x: 10, y: 20, width: 100, height: 50, groupId: "g", rotation: 45 },
      { id: "b", type: "shape", name: "b", x: 200, y: 5, width: 10, height: 300, groupId: "g", hidden: true },
      { id: "c", type: "shape", name: "c", x: -500, y: -500, width: 1, height: 1 },
    ];
    expect(groupBounds(els, "g")).toEqual({ minX: 10, minY: 5, width: 200, height: 300 });
    expect(groupBounds(els, "none")).toBeNull();
  });

  it("of a turned group is the box in the group's own frame, centred where the members are", () => {
    // Two 100 px squares side by side, turned together by 90° about (150, 50).
    const turned: OverlayElement[] = [
      { id: "a", type: "shape", name: "a", x: 100, y: -100, width: 100, height: 100, groupId: "g", rotation: 90 },
      { id: "b", type: "shape", name: "b", x: 100, y: 100, width: 100, height: 100, groupId: "g", rotation: 90 },
    ];
    const box = groupBounds(turned, "g", 90)!;
    expect([box.minX, box.minY, box.width, box.height].map((v) => Math.round(v * 1e6) / 1e6 || 0)).toEqual([0, 0, 300, 100]);
  });
});

it("the position label joins its four pairs with no-break spacing", () => {
  expect(positionLabelText({ x: 1, y: 2, w: 3, h: 4 })).toBe("X: 1 \u00a0 Y: 2 \u00a0 W: 3 \u00a0 H: 4");
});
