import { describe, expect, it } from "vitest";
import { applyCommand, type EditorDocument } from "../applyCommand";
import { OverlayCommandManager, type Payload } from "../OverlayCommandManager";
import type { OverlayElement } from "../overlayTypes";
import { groupAssetRecord, insertGroupAsset, saveDialogStart, type GroupAsset } from "./groupAssets";

const el = (id: string, zIndex: number, extra: Partial<OverlayElement> = {}): OverlayElement => ({
  id, type: "shape", name: id, x: 10, y: 20, width: 30, height: 40, zIndex, ...extra,
});

function managerWithLog() {
  const sent: Array<[string, Payload]> = [];
  const m = new OverlayCommandManager();
  m.setSocket({ connected: true, emit: (e, p) => void sent.push([e, p]) });
  m.setOverlayId("ov");
  return { m, sent };
}

const deps = (now: number) => {
  let n = 0;
  return { now: () => now, random: () => [0.123456789, 0.987654321, 0.555555555][n++ % 3] };
};

const asset = (over: Partial<GroupAsset["data"]> = {}): GroupAsset => ({
  id: "ga1",
  name: "Stored asset",
  updatedAt: "2025-01-02T03:04:05Z",
  data: {
    group: { id: "group-1", name: "Corner", locked: false, scale: 1.5, rotation: 30 },
    elements: [el("s3", 3, { groupId: "group-1" }), el("s5", 5, { groupId: "group-1" }), el("s7", 7, { groupId: "group-1" })],
    ...over,
  },
});

describe("saving a group asset", () => {
  const doc: EditorDocument = {
    elements: [el("a", 7, { groupId: "g" }), el("b", 3, { groupId: "g" }), el("c", 5, { groupId: "g" }), el("d", 1)],
    groups: [{ id: "g", name: "Badge", locked: true }, { id: "empty", name: "Empty" }],
  };

  it.each<[string | null, object]>([
    [null, { error: "Select a group first" }],
    ["gone", { error: "Group not found" }],
    ["empty", { error: "Group has no elements" }],
    ["g", { name: "Badge" }],
  ])("the dialog for group %s", (group, expected) => {
    expect(saveDialogStart(doc, group)).toEqual(expected);
  });

  it("sends the trimmed name, the group as held and its members lowest first", () => {
    const record = groupAssetRecord(doc, "g", "  My badge ")!;
    expect(record.name).toBe("My badge");
    expect(record.data.group).toBe(doc.groups[0]);
    expect(record.data.elements.map((e) => e.zIndex)).toEqual([3, 5, 7]);
  });

  it("sends nothing for a blank name or a missing group", () => {
    expect(groupAssetRecord(doc, "g", "   ")).toBeNull();
    expect(groupAssetRecord(doc, "gone", "Name")).toBeNull();
  });
});

describe("inserting a group asset", () => {
  const doc: EditorDocument = { elements: [el("x", 10), el("y", 2)], groups: [] };

  it("copies the members above everything in their stored order, as a new group", () => {
    const { m, sent } = managerWithLog();
    const { doc: next, group, count } = insertGroupAsset(doc, asset(), m, deps(42));
    const copies = next.elements.slice(2);
    expect(count).toBe(3);
    expect(copies.map((c) => [c.name, c.zIndex, c.groupId, c.x, c.y])).toEqual([
      ["s3", 11, "group-42", 10, 20],
      ["s5", 12, "group-42", 10, 20],
      ["s7", 13, "group-42", 10, 20],
    ]);
    for (const c of copies) expect(c.id).toMatch(/^element-42-[0-9a-z]{1,5}-[0-9a-z]{1,3}$/);
    expect(new Set(copies.map((c) => c.id)).size).toBe(3);
    expect(group).toEqual({ id: "group-42", name: "Corner", locked: false, scale: 1.5, rotation: 30, hidden: false });
    expect(next.groups).toEqual([group]);
    expect(next.elements.slice(0, 2)).toEqual(doc.elements);

    // one recorded add per copy, then the whole document
    expect(sent.map(([t]) => t)).toEqual(["element:add", "element:add", "element:add", "overlay:update"]);
    expect(sent[3][1]).toEqual({ overlayId: "ov", overlayData: next });
    expect(m.undoStack).toHaveLength(3);
  });

  it("undo takes the copies out one step at a time and leaves the group", () => {
    const { m } = managerWithLog();
    let { doc: current } = insertGroupAsset(doc, asset(), m, deps(42));
    const counts: number[] = [];
    for (let command = m.undo(); command; command = m.undo()) {
      current = applyCommand(current, command);
      counts.push(current.elements.length);
    }
    expect(counts).toEqual([4, 3, 2]);
    expect(current.elements).toEqual(doc.elements);
    expect(current.groups.map((g) => g.id)).toEqual(["group-42"]);
  });

  it("inserting twice gives two independent groups at the same stored positions, one above the other", () => {
    const { m } = managerWithLog();
    const first = insertGroupAsset(doc, asset(), m, deps(1));
    const second = insertGroupAsset(first.doc, asset(), m, deps(2));
    expect(second.group.id).not.toBe(first.group.id);
    const ids = second.doc.elements.map((e) => e.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(second.doc.elements.slice(5).map((e) => [e.zIndex, e.x, e.y])).toEqual([
      [14, 10, 20],
      [15, 10, 20],
      [16, 10, 20],
    ]);
  });

  it("a stored group without locked is inserted locked; an empty document starts above 0", () => {
    const { m } = managerWithLog();
    const { group, doc: next } = insertGroupAsset({ elements: [el("n", -4)], groups: [] }, asset({ group: { id: "g", name: "Plain" } }), m, deps(5));
    expect(group).toEqual({ id: "group-5", name: "Plain", locked: true, hidden: false });
    expect(next.elements.slice(1).map((e) => e.zIndex)).toEqual([1, 2, 3]);
  });

  it("an asset without a group record is inserted as a group named after the asset", () => {
    const { m } = managerWithLog();
    const alertAsset: GroupAsset = { id: "ga2", name: "From an alert", data: { elements: [el("t", 0, { type: "text" })] } };
    const { group, count, doc: next } = insertGroupAsset(doc, alertAsset, m, deps(9));
    expect(group).toEqual({ id: "group-9", name: "From an alert", locked: true, hidden: false });
    expect(count).toBe(1);
    expect(next.elements[2]).toMatchObject({ type: "text", groupId: "group-9", zIndex: 11 });
  });

  it("an asset with no elements list inserts an empty group", () => {
    const { m, sent } = managerWithLog();
    const { count } = insertGroupAsset(doc, { id: "ga3", name: "Nothing" }, m, deps(3));
    expect(count).toBe(0);
    expect(sent.map(([t]) => t)).toEqual(["overlay:update"]);
  });

  it("leaves the stored records as loaded, nested values included", () => {
    const { m } = managerWithLog();
    const stored = asset({ elements: [Object.freeze(el("s", 1, { groupId: "group-1", extra: { tags: ["a"] } } as Partial<OverlayElement>))] });
    const before = structuredClone(stored);
    const { doc: next } = insertGroupAsset(doc, stored, m, deps(7));
    const copy = next.elements[2] as OverlayElement & { extra: { tags: string[] } };
    copy.extra.tags.push("changed later");
    expect(stored).toEqual(before);
  });
});
