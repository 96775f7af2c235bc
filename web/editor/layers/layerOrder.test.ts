import { describe, expect, it } from "vitest";
import type { EditorDocument } from "../applyCommand";
import { OverlayCommandManager, type Payload } from "../OverlayCommandManager";
import type { ElementGroup, OverlayElement } from "../overlayTypes";
import { buildLayerRows, sortedLayers } from "./layerRows";
import { zoneDropIndex } from "./layerDrag";
import { addToGroup, removeFromGroup, reorderList, swapInGroup } from "./layerReorder";

const el = (id: string, zIndex: number | undefined, groupId?: string): OverlayElement => ({
  id, type: "shape", name: id, x: 0, y: 0, width: 10, height: 10,
  ...(zIndex === undefined ? {} : { zIndex }),
  ...(groupId ? { groupId } : {}),
});
const g = (id: string): ElementGroup => ({ id, name: id, locked: true });

function managerWithLog() {
  const sent: Array<[string, Payload]> = [];
  const m = new OverlayCommandManager();
  m.setSocket({ connected: true, emit: (e, p) => void sent.push([e, p]) });
  m.setOverlayId("ov");
  return { m, sent };
}

describe("layer rows", () => {
  it("lists by zIndex from the top, ties in document order, absent as 0", () => {
    const rows = buildLayerRows(sortedLayers([el("a", 0), el("b", 2), el("c", 1), el("d", 1), el("e", undefined)]), []);
    expect(rows.map((r) => r.kind === "element" && [r.element.id, r.position])).toEqual([
      ["b", 0], ["c", 1], ["d", 2], ["a", 3], ["e", 4],
    ]);
  });

  it("makes one block per group where its highest member stands, and lists members of missing groups as rows", () => {
    const elements = [el("u", 5), el("m1", 9, "g1"), el("lost", 8, "gone"), el("m2", 4, "g1"), el("lost2", 2, "gone"), el("v", 1)];
    const rows = buildLayerRows(sortedLayers(elements), [g("g1")]);
    expect(rows.map((r) => (r.kind === "element" ? `#${r.position + 1} ${r.element.id}` : `group ${r.group.id} @${r.position}`))).toEqual([
      "group g1 @0",
      "#2 lost",
      "#3 u",
      "#5 lost2",
      "#6 v",
    ]);
    const block = rows[0];
    expect(block.kind === "group" && block.members.map((m) => [m.element.id, m.position])).toEqual([["m1", 0], ["m2", 3]]);
    expect(block.kind === "group" && block.last).toBe(1);
  });
});

type Row = [string, OverlayElement[], (doc: EditorDocument, m: OverlayCommandManager) => EditorDocument | null, string[], number];
const list = (doc: EditorDocument) => sortedLayers(doc.elements);

// expected: "id:zIndex" (plus "/groupId" for members) in document order; then the number of history entries
// (one per drop: a drop is one undo step).
const cases: Row[] = [
  ["#3 dropped on #1 goes on top; all renumbered", [el("a", 0), el("b", 1), el("c", 2)],
    (d, m) => reorderList(d, 2, 0, list(d), m), ["a:2", "c:1", "b:0"], 1],
  ["#1 dropped on #3 goes to the bottom", [el("a", 0), el("b", 1), el("c", 2)],
    (d, m) => reorderList(d, 0, 2, list(d), m), ["b:2", "a:1", "c:0"], 1],
  ["values become contiguous", [el("a", 40), el("b", 9), el("c", 5)],
    (d, m) => reorderList(d, 2, 0, list(d), m), ["c:2", "a:1", "b:0"], 1],
  ["equal values get distinct ones", [el("a", 1), el("b", 1)],
    (d, m) => reorderList(d, 1, 0, list(d), m), ["b:1", "a:0"], 1],
  ["a group header moves its members as a block, in their order", [el("m1", 9, "g1"), el("u", 8), el("m2", 7, "g1"), el("v", 6)],
    (d, m) => reorderList(d, 0, 3, list(d), m), ["u:3", "m1:2/g1", "m2:1/g1", "v:0"], 1],
  ["the block's insertion point is clamped to the list", [el("u", 3), el("m1", 2, "g1"), el("m2", 1, "g1")],
    (d, m) => reorderList(d, 1, 9, list(d), m), ["u:2", "m1:1/g1", "m2:0/g1"], 1],
  ["an element dropped on a member row moves there without joining", [el("u", 3), el("m1", 2, "g1"), el("m2", 1, "g1")],
    (d, m) => reorderList(d, 0, 2, list(d), m), ["m1:2/g1", "m2:1/g1", "u:0"], 1],
  ["the zone after the group puts the element below it", [el("u", 3), el("m1", 2, "g1"), el("m2", 1, "g1")],
    (d, m) => reorderList(d, 0, zoneDropIndex(0, 3, true), list(d), m), ["m1:2/g1", "m2:1/g1", "u:0"], 1],
  ["an element of a missing group moves alone", [el("a", 3), el("lost", 2, "gone"), el("lost2", 1, "gone")],
    (d, m) => reorderList(d, 1, 0, list(d), m), ["lost:2/gone", "a:1", "lost2:0/gone"], 1],
  ["a drop on its own place changes nothing", [el("a", 0), el("b", 1)],
    (d, m) => reorderList(d, 1, 1, list(d), m), [], 0],
  ["a drop without a drag changes nothing", [el("a", 0), el("b", 1)],
    (d, m) => reorderList(d, null, 0, list(d), m), [], 0],
  ["swap exchanges exactly two values", [el("m1", 9, "g1"), el("m2", 4, "g1"), el("m3", 2, "g1"), el("u", 1)],
    (d, m) => swapInGroup(d, "g1", "m1", "m3", m), ["m1:2/g1", "m2:4/g1", "m3:9/g1", "u:1"], 1],
  ["a swap onto the dragged member itself changes nothing", [el("m1", 9, "g1"), el("m2", 4, "g1")],
    (d, m) => swapInGroup(d, "g1", "m1", "m1", m), [], 0],
  ["a swap with a missing member changes nothing", [el("m1", 9, "g1")],
    (d, m) => swapInGroup(d, "g1", "m1", "gone", m), [], 0],
  // one undo step each: the membership and the place go back together
  ["a header drop makes the element the bottom member at low − 1", [el("m1", 6, "g1"), el("m2", 4, "g1"), el("u", 9)],
    (d, m) => addToGroup(d, "u", "g1", m), ["m1:6/g1", "m2:4/g1", "u:3/g1"], 1],
  ["joining a group with no members gives −1", [el("m1", 6, "g1"), el("u", 0)],
    (d, m) => addToGroup(d, "u", "g2", m), ["m1:6/g1", "u:-1/g2"], 1],
  ["a member dropped on an ungrouped row leaves at high + 1", [el("m1", 7, "g1"), el("m2", 3, "g1"), el("m3", 2, "g1"), el("u", 20)],
    (d, m) => removeFromGroup(d, "m2", m), ["m1:7/g1", "m2:8", "m3:2/g1", "u:20"], 1],
  ["an ungrouped element cannot leave a group", [el("u", 1)],
    (d, m) => removeFromGroup(d, "u", m), [], 0],
];

describe("layer drops", () => {
  it.each(cases)("%s", (_name, elements, run, expected, entries) => {
    const { m, sent } = managerWithLog();
    const doc: EditorDocument = { elements, groups: [g("g1"), g("g2")] };
    const before = JSON.stringify(elements);
    const next = run(doc, m);
    expect(JSON.stringify(elements), "the old records are left alone").toBe(before);
    if (expected.length === 0) {
      expect(next).toBeNull();
      expect(sent).toEqual([]);
      return;
    }
    const byId = new Map(next!.elements.map((e) => [e.id, e]));
    const shown = expected.map((s) => s.split(":")[0]).map((id) => {
      const e = byId.get(id)!;
      return `${id}:${e.zIndex}${e.groupId ? `/${e.groupId}` : ""}`;
    });
    expect(shown).toEqual(expected);
    expect(next!.elements).toHaveLength(elements.length);
    expect(next!.groups).toBe(doc.groups);
    expect(m.undoStack).toHaveLength(entries);
    // every reorder that went out names a value the document now holds
    const reorders = sent.filter(([t]) => t === "element:reorder").map(([, p]) => `${p.elementId}:${p.zIndex}`);
    for (const r of reorders) expect(shown.map((s) => s.split("/")[0])).toContain(r);
  });

  it("a list drop sends one reorder per element, also unchanged ones, and one undo restores each", () => {
    const { m, sent } = managerWithLog();
    const doc: EditorDocument = { elements: [el("a", 0), el("b", 1), el("c", 2)], groups: [] };
    reorderList(doc, 2, 0, list(doc), m);
    expect(sent.map(([t, p]) => [t, p.elementId, p.zIndex])).toEqual([
      ["element:reorder", "a", 2],
      ["element:reorder", "c", 1],
      ["element:reorder", "b", 0],
    ]);
    sent.length = 0;
    m.undo();
    expect(sent.map(([t, p]) => [t, p.elementId, p.zIndex])).toEqual([
      ["element:reorder", "b", 1],
      ["element:reorder", "c", 2],
      ["element:reorder", "a", 0],
    ]);
  });

  it("leaving a group sends the groupId without a value; one undo gives the group and the place back", () => {
    const { m, sent } = managerWithLog();
    removeFromGroup({ elements: [el("m1", 2, "g1"), el("m2", 1, "g1")], groups: [g("g1")] }, "m2", m);
    expect(sent.map(([t, p]) => [t, p])).toEqual([
      ["element:property", { overlayId: "ov", elementId: "m2", property: "groupId" }],
      ["element:reorder", { overlayId: "ov", elementId: "m2", zIndex: 3 }],
    ]);
    expect(m.undoStack).toHaveLength(1);
    expect((m.undoStack[0].inverse.payload.commands as Array<{ payload: Payload }>).map((c) => c.payload)).toEqual([
      { overlayId: "ov", elementId: "m2", zIndex: 1 },
      { overlayId: "ov", elementId: "m2", property: "groupId", value: "g1" },
    ]);
  });

  it("a list drop keeps elements the list missed", () => {
    const { m } = managerWithLog();
    const doc: EditorDocument = { elements: [el("a", 0), el("b", 1), el("late", 5)], groups: [] };
    const next = reorderList(doc, 1, 0, [el("b", 1), el("a", 0)], m)!;
    expect(next.elements.map((e) => `${e.id}:${e.zIndex}`)).toEqual(["a:2", "b:1", "late:0"]);
  });
});
