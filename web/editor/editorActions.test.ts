import { describe, expect, it } from "vitest";
import { snapValue } from "./canvasPoint";
import { applyCommand } from "./applyCommand";
import {
  addElement,
  deleteElement,
  groupSelection,
  nudge,
  selectionSet,
  toggleElementHidden,
  toggleGroupHidden,
  ungroup,
  updateElement,
} from "./editorActions";
import { OverlayCommandManager, type Payload } from "./OverlayCommandManager";
import type { OverlayElement } from "./overlayTypes";

function managerWithLog() {
  const sent: Array<[string, Payload]> = [];
  const m = new OverlayCommandManager();
  m.setSocket({ connected: true, emit: (e, p) => void sent.push([e, p]) });
  m.setOverlayId("ov");
  return { m, sent };
}

const el = (id: string, extra: Partial<OverlayElement> = {}): OverlayElement => ({
  id, type: "shape", name: id, x: 0, y: 0, width: 10, height: 10, ...extra,
});

describe("snapValue", () => {
  it.each<[number, boolean, number]>([
    [107, true, 108],
    [106, true, 106],
    [107, false, 107],
    [87.5, false, 88],
    [87, true, 88],
    [-3, true, -2],
    [425, true, 426],
  ])("%s with grid %s snaps to %s", (value, grid, expected) => {
    expect(snapValue(value, grid)).toBe(expected);
  });
});

describe("editor actions", () => {
  it("adding at a point centres a 150 px box there, snapped", () => {
    const { m, sent } = managerWithLog();
    const place = (grid: boolean) => () => ({ x: snapValue(500 - 75, grid), y: snapValue(300 - 75, grid) });
    const shown = addElement({ elements: [], groups: [] }, "shape", m, place(true));
    expect(shown.element).toMatchObject({ x: 426, y: 226, type: "shape" });
    expect(addElement({ elements: [], groups: [] }, "shape", m, place(false)).element).toMatchObject({ x: 425, y: 225 });
    expect(sent[0][0]).toBe("element:add");
    expect(m.undoStack).toHaveLength(2);
  });

  it("updating fields records those that had a value and sends every one", () => {
    const { m, sent } = managerWithLog();
    const doc = { elements: [el("a", { content: "old" }), el("b")], groups: [] };
    const next = updateElement(doc, "a", { content: "new", shadowColor: "#000" }, m);
    expect(next.elements[0]).toMatchObject({ content: "new", shadowColor: "#000" });
    expect(next.elements[1]).toBe(doc.elements[1]);
    expect(sent.map(([, p]) => p.property)).toEqual(["content", "shadowColor"]);
    expect(m.undoStack).toHaveLength(1);
    expect(updateElement(doc, "missing", { content: "x" }, m)).toBe(doc);
  });

  it.each<[string, Partial<OverlayElement>]>([
    ["the same text again (a blur without typing)", { content: "old" }],
    ["the fit it already has", { objectFit: "contain" }],
    ["removing a field it does not have", { alertTemplateId: undefined }],
  ])("a change to %s is no change: nothing sent, recorded or replaced", (_label, changes) => {
    const { m, sent } = managerWithLog();
    const doc = { elements: [el("a", { content: "old", objectFit: "contain" })], groups: [] };
    expect(updateElement(doc, "a", changes, m)).toBe(doc);
    expect(sent).toEqual([]);
    expect(m.undoStack).toEqual([]);
  });

  it.each<[string, Partial<OverlayElement>, Partial<OverlayElement>, string[]]>([
    ["NaN", { width: NaN }, { width: 10 }, []],
    ["Infinity beside a sound field", { fontSize: Infinity, x: 5 }, { fontSize: 24, x: 5 }, ["x"]],
  ])("a change to %s is not taken: nothing non-finite is sent or kept", (_label, changes, expected, sentFields) => {
    const { m, sent } = managerWithLog();
    const doc = { elements: [el("a", { fontSize: 24 })], groups: [] };
    const next = updateElement(doc, "a", changes, m);
    expect(next.elements[0]).toMatchObject(expected);
    expect(sent.map(([, p]) => p.property)).toEqual(sentFields);
    if (sentFields.length === 0) expect(next).toBe(doc);
  });

  it("grouping three elements stacks them above the rest in their order", () => {
    const { m } = managerWithLog();
    const doc = { elements: [el("a", { zIndex: 5 }), el("b", { zIndex: 2 }), el("c", { zIndex: 9 })], groups: [] };
    const result = groupSelection(doc, { selectedElement: "a", selectedElements: ["b", "c"], selectedGroup: null }, m, () => 42)!;
    expect(result.group).toEqual({ id: "group-42", name: "Group 1", locked: true });
    expect(result.doc.elements.map((e) => [e.id, e.zIndex, e.groupId])).toEqual([
      ["a", 11, "group-42"],
      ["b", 10, "group-42"],
      ["c", 12, "group-42"],
    ]);
    // one undo step: the record, then per member its groupId and its place
    expect(m.undoStack.map((e) => e.type)).toEqual(["batch"]);
    expect((m.undoStack[0].payload.commands as Array<{ type: string }>).map((c) => c.type)).toEqual([
      "group:add",
      ...["c", "a", "b"].flatMap(() => ["element:property", "element:reorder"]),
    ]);
  });

  it("grouping needs two elements that exist", () => {
    const { m } = managerWithLog();
    expect(groupSelection({ elements: [el("a")], groups: [] }, { selectedElement: "a", selectedElements: ["a"], selectedGroup: null }, m)).toBeNull();
    expect(groupSelection({ elements: [el("a")], groups: [] }, { selectedElement: "a", selectedElements: ["gone"], selectedGroup: null }, m)).toBeNull();
    expect(m.undoStack).toEqual([]);
    expect(selectionSet({ selectedElement: "a", selectedElements: ["b", "a"], selectedGroup: null })).toEqual(["a", "b"]);
  });
});

describe("deleting, dissolving, hiding", () => {
  const grouped = () => ({
    elements: [el("a", { groupId: "g" }), el("b", { groupId: "g" }), el("c")],
    groups: [{ id: "g", name: "G", locked: true }],
  });

  it("deleting the last member drops the group; undo brings the element back into it", () => {
    const { m, sent } = managerWithLog();
    let doc = deleteElement(grouped(), "a", m);
    expect(doc.groups).toHaveLength(1);
    doc = deleteElement(doc, "b", m);
    expect(doc.groups).toEqual([]);
    expect(sent.map(([e]) => e)).toEqual(["element:delete", "element:delete"]);
    const back = applyCommand(doc, m.undo()!);
    expect(back.elements.at(-1)).toMatchObject({ id: "b", groupId: "g" });
    expect(back.groups).toEqual(grouped().groups);
    expect(sent.map(([e]) => e)).toEqual(["element:delete", "element:delete", "element:add"]);
    expect(deleteElement(doc, "missing", m)).toBe(doc);
  });

  it("ungrouping sends one groupId removal per member and drops the record, as one undo step", () => {
    const { m, sent } = managerWithLog();
    const doc = ungroup(grouped(), "g", m);
    expect(doc.elements.map((e) => e.groupId)).toEqual([undefined, undefined, undefined]);
    expect("groupId" in doc.elements[0]).toBe(false);
    expect(doc.groups).toEqual([]);
    expect(sent.map(([, p]) => [p.elementId, p.property, p.value])).toEqual([["a", "groupId", undefined], ["b", "groupId", undefined]]);
    expect(m.undoStack).toHaveLength(1);
  });

  it("the first hide of an element is recorded (absent counts as shown); a group toggles through group:toggle", () => {
    const { m, sent } = managerWithLog();
    let doc = toggleElementHidden(grouped(), "c", m);
    expect(doc.elements[2].hidden).toBe(true);
    expect(m.undoStack[0].inverse.payload).toMatchObject({ property: "hidden", value: false });
    doc = toggleGroupHidden(doc, "g", m);
    expect(doc.groups[0].hidden).toBe(true);
    expect(sent.at(-1)).toEqual(["group:toggle", { overlayId: "ov", groupId: "g", hidden: true }]);
    expect(applyCommand(doc, m.undo()!).groups[0].hidden).toBe(false);
  });

  it("a nudge of an element without a stored position starts from 0", () => {
    const { m, sent } = managerWithLog();
    const bare = { ...el("a"), x: undefined as unknown as number };
    const doc = nudge({ elements: [bare], groups: [] }, ["a"], 10, 0, m);
    expect(doc.elements[0]).toMatchObject({ x: 10, y: 0 });
    expect(sent[0][1]).toMatchObject({ x: 10, y: 0 });
  });
});
