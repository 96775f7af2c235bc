import { describe, expect, it } from "vitest";
import { applyCommand, type EditorDocument } from "./applyCommand";
import { deleteElement, groupSelection, ungroup } from "./editorActions";
import { buildLayerRows, sortedLayers } from "./layers/layerRows";
import { removeFromGroup } from "./layers/layerReorder";
import { OverlayCommandManager, type Payload } from "./OverlayCommandManager";
import type { OverlayElement } from "./overlayTypes";

const el = (id: string, zIndex: number, groupId?: string): OverlayElement => ({
  id, type: "shape", name: id, x: 0, y: 0, width: 10, height: 10, zIndex, ...(groupId ? { groupId } : {}),
});

// a and b loose at the top, c and d in group g below them.
const start = (): EditorDocument => ({
  elements: [el("a", 4), el("b", 3), el("c", 2, "g"), el("d", 1, "g")],
  groups: [{ id: "g", name: "G", locked: true }],
});

type Step = (doc: EditorDocument, m: OverlayCommandManager) => EditorDocument;
const group = (...ids: string[]): Step => (d, m) =>
  groupSelection(d, { selectedElement: ids[0], selectedElements: ids.slice(1), selectedGroup: null }, m, () => 7)?.doc ?? d;
const dissolve = (id: string): Step => (d, m) => ungroup(d, id, m);
const remove = (id: string): Step => (d, m) => deleteElement(d, id, m);
const leave = (id: string): Step => (d, m) => removeFromGroup(d, id, m) ?? d;
const undo: Step = (d, m) => {
  const c = m.undo();
  return c ? applyCommand(d, c) : d;
};
const redo: Step = (d, m) => {
  const c = m.redo();
  return c ? applyCommand(d, c) : d;
};

/** The layers list as the user sees it: loose rows by id, groups as id[members]. */
function listing(doc: EditorDocument): string {
  return buildLayerRows(sortedLayers(doc.elements), doc.groups)
    .map((r) => (r.kind === "element" ? r.element.id : `${r.group.id}[${r.members.map((x) => x.element.id).join(" ")}]`))
    .join(" ");
}

const cases: Array<[string, Step[], string, EditorDocument?]> = [
  ["nothing done", [], "a b g[c d]"],
  ["ungroup, undo", [dissolve("g"), undo], "a b g[c d]"],
  ["ungroup, undo, redo", [dissolve("g"), undo, redo], "a b c d"],
  ["ungroup, undo, redo, undo", [dissolve("g"), undo, redo, undo], "a b g[c d]"],
  ["group, undo", [group("a", "b"), undo], "a b g[c d]"],
  ["group, undo, redo", [group("a", "b"), undo, redo], "group-7[a b] g[c d]"],
  ["group, ungroup it, undo both", [group("a", "b"), dissolve("group-7"), undo, undo], "a b g[c d]"],
  ["delete the last member, undo", [remove("c"), remove("d"), undo], "a b g[d]"],
  ["delete the last member, undo twice", [remove("c"), remove("d"), undo, undo], "a b g[c d]"],
  ["delete the last member, undo, redo", [remove("c"), remove("d"), undo, redo], "a b"],
  ["ungroup, delete a former member, undo twice", [dissolve("g"), remove("c"), undo, undo], "a b g[c d]"],
  ["take one member of g into a new group, ungroup that, undo", [group("b", "c"), dissolve("group-7"), undo], "group-7[b c] a g[d]"],
  ["members leave a group, undo both", [leave("c"), leave("d"), undo, undo], "a b g[c d]"],
  // A stored overlay whose members name a group it does not hold (as one grouped and left unsaved).
  ["a saved overlay with members of a missing group", [], "a b c d", { elements: start().elements, groups: [] }],
];

describe("group records and the history", () => {
  it.each(cases)("%s", (_name, steps, expected, doc0) => {
    const m = new OverlayCommandManager();
    const doc = steps.reduce((d, step) => step(d, m), doc0 ?? start());
    expect(listing(doc)).toBe(expected);
    // No element is ever out of the list's reach.
    const listed = listing(doc).replace(/[[\]]/g, " ").split(/\s+/).filter((x) => /^[a-d]$/.test(x));
    expect(listed.sort()).toEqual(doc.elements.map((e) => e.id).sort());
  });

  it("group records stay local: grouping, ungrouping and their undo send only element commands", () => {
    const sent: Array<[string, Payload]> = [];
    const m = new OverlayCommandManager();
    m.setSocket({ connected: true, emit: (e, p) => void sent.push([e, p]) });
    m.setOverlayId("ov");
    let doc = group("a", "b")(start(), m);
    doc = dissolve("group-7")(doc, m);
    doc = undo(doc, m);
    doc = undo(doc, m);
    expect(listing(doc)).toBe("a b g[c d]");
    expect(sent.map(([e, p]) => `${e} ${p.elementId}${"property" in p ? ` ${String(p.property)}=${String(p.value)}` : ` z=${String(p.zIndex)}`}`)).toEqual([
      // group: per member its groupId, then its place
      "element:property a groupId=group-7",
      "element:reorder a z=6",
      "element:property b groupId=group-7",
      "element:reorder b z=5",
      // ungroup
      "element:property a groupId=undefined",
      "element:property b groupId=undefined",
      // undo of the ungroup, newest first
      "element:property b groupId=group-7",
      "element:property a groupId=group-7",
      // undo of the group
      "element:reorder b z=3",
      "element:property b groupId=undefined",
      "element:reorder a z=4",
      "element:property a groupId=undefined",
    ]);
    for (const [, p] of sent) expect(p.overlayId).toBe("ov");
  });
});
