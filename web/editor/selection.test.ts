import { describe, expect, it } from "vitest";
import type { ElementGroup, OverlayElement } from "./overlayTypes";
import { pruneSelection, selectFromList, selectOnCanvas, type Selection } from "./selection";

const sel = (selectedElement: string | null, selectedElements: string[] = [], selectedGroup: string | null = null): Selection => ({
  selectedElement,
  selectedElements,
  selectedGroup,
});
const el = (id: string, groupId?: string): OverlayElement => ({ id, type: "shape", name: id, x: 0, y: 0, width: 10, height: 10, groupId });
const groups: ElementGroup[] = [
  { id: "locked", name: "L", locked: true },
  { id: "open", name: "O", locked: false },
];

describe("selection from the layers list", () => {
  it.each<[string, Selection, string | null, boolean, Selection]>([
    ["a plain click replaces everything", sel("a", ["b"], null), "c", false, sel("c")],
    ["a plain click clears the group", sel(null, [], "g"), "c", false, sel("c")],
    ["a click on nothing keeps the group", sel("a", ["b"], "g"), null, false, sel(null, [], "g")],
    ["multi adds and makes a primary when there is none", sel(null), "a", true, sel("a", ["a"])],
    ["multi keeps the primary and clears the group", sel("a", [], "g"), "b", true, sel("a", ["b"])],
    ["multi takes out what is there", sel("a", ["b", "c"]), "b", true, sel("a", ["c"])],
  ])("%s", (_label, before, id, multi, expected) => {
    expect(selectFromList(before, id, multi)).toEqual(expected);
  });
});

describe("selection by a press on the canvas", () => {
  it.each<[string, Selection, OverlayElement, boolean, Selection]>([
    ["a member of a locked group selects its group alone", sel("a", ["b"]), el("m", "locked"), false, sel(null, [], "locked")],
    ["a plain press selects the element", sel("a", ["b"]), el("c"), false, sel("c")],
    ["a plain press on a multi-selected element keeps the selection", sel("a", ["b", "c"]), el("b"), false, sel("a", ["b", "c"])],
    ["Ctrl adds, the first stays primary", sel("a"), el("b"), true, sel("a", ["b"])],
    ["Ctrl takes out again", sel("a", ["b"]), el("b"), true, sel("a", [])],
    ["a member of an unlocked group keeps that group selected", sel(null, [], "open"), el("m", "open"), false, sel("m", [], "open")],
    ["an element outside the selected group clears it", sel(null, [], "open"), el("x"), false, sel("x")],
    ["a groupId naming no group counts as ungrouped", sel(null), el("o", "gone"), false, sel("o")],
  ])("%s", (_label, before, element, additive, expected) => {
    expect(selectOnCanvas(before, element, groups, additive)).toEqual(expected);
  });
});

describe("selection after a change to the document", () => {
  const doc = [el("a"), el("b")];
  it.each<[string, Selection, Selection]>([
    ["a primary that went", sel("x", ["b"]), sel(null, ["b"])],
    ["a further element that went", sel("a", ["a", "x", "b"]), sel("a", ["a", "b"])],
    ["a group that went", sel(null, [], "gone"), sel(null)],
    ["a group that stays", sel(null, [], "open"), sel(null, [], "open")],
  ])("drops %s", (_label, before, expected) => {
    expect(pruneSelection(before, doc, groups)).toEqual(expected);
  });

  it("keeps the same selection when everything is still there", () => {
    const untouched = sel("a", ["b"], "locked");
    expect(pruneSelection(untouched, doc, groups)).toBe(untouched);
  });
});
