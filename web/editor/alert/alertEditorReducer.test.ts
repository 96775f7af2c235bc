import { describe, expect, it } from "vitest";
import type { AlertTemplate } from "../../hooks/alerts";
import type { OverlayElement } from "../overlayTypes";
import { alertEditorReducer, initialAlertEditorState, type AlertEditorAction, type AlertEditorState } from "./alertEditorReducer";
import { canUndo } from "./alertHistory";
import { defaultAlertFields, newAlertElement } from "./alertRecords";

const el = (id: string, extra: Partial<OverlayElement> = {}): OverlayElement => ({ ...newAlertElement("shape", 0, 0, 0, id), ...extra });
const run = (s: AlertEditorState, ...actions: AlertEditorAction[]) => actions.reduce(alertEditorReducer, s);
const fresh = () => initialAlertEditorState(defaultAlertFields("New Alert"));
const stored = (extra: Partial<AlertTemplate> = {}): AlertTemplate => ({
  id: "a1", name: "Stored", eventType: "raid", canvasWidth: 600, canvasHeight: 300, duration: 3000,
  animationIn: "zoom", animationOut: "bounce", soundVolume: 40,
  data: { elements: [el("s1"), el("s2", { groupId: "g1" })], groups: [{ id: "g1", name: "Group 1" }] }, ...extra,
});
const sel = (s: AlertEditorState) => [s.selectedElement, s.selectedElements, s.selectedGroup];

describe("alert editor state", () => {
  it.each<[string, AlertEditorAction[], unknown[]]>([
    ["an element clears the group", [{ type: "setSelectedGroup", id: "g1" }, { type: "setSelectedElement", id: "s1" }], ["s1", [], null]],
    ["no element keeps the group", [{ type: "setSelectedGroup", id: "g1" }, { type: "setSelectedElement", id: null }], [null, [], "g1"]],
    ["a group clears both element selections", [{ type: "setSelectedElements", ids: ["s1", "s2"] }, { type: "setSelectedElement", id: "s1" }, { type: "setSelectedGroup", id: "g1" }], [null, [], "g1"]],
    ["adding keeps the selected group", [{ type: "setSelectedGroup", id: "g1" }, { type: "addElement", element: el("n") }], ["n", ["n"], "g1"]],
    ["deleting drops the id from both", [{ type: "setSelectedElements", ids: ["s1", "s2"] }, { type: "setSelectedElement", id: "s1" }, { type: "deleteElement", id: "s1" }], [null, ["s2"], null]],
    ["ungroup clears its group", [{ type: "setSelectedGroup", id: "g1" }, { type: "ungroup", groupId: "g1" }], [null, [], null]],
  ])("selection: %s", (_, actions, expected) => {
    expect(sel(run(fresh(), { type: "load", template: stored() }, ...actions))).toEqual(expected);
  });

  it("a new template's first change cannot be undone; the second can", () => {
    let s = run(fresh(), { type: "addElement", element: el("a") });
    expect(canUndo(s.history)).toBe(false);
    s = run(s, { type: "addElement", element: el("b") }, { type: "undo" });
    expect(s.elements.map((e) => e.id)).toEqual(["a"]);
  });

  it("undo brings back a deleted element and clears every selection", () => {
    let s = run(fresh(), { type: "load", template: stored() }, { type: "setSelectedElement", id: "s1" }, { type: "deleteElement", id: "s1" });
    s = run(s, { type: "setSelectedGroup", id: "g1" }, { type: "setSelectedElements", ids: ["s2"] }, { type: "undo" });
    expect(s.elements.map((e) => e.id)).toEqual(["s1", "s2"]);
    expect(sel(s)).toEqual([null, [], null]);
  });

  it("moves and other canvas updates record nothing; pushHistory records the current layout", () => {
    let s = run(fresh(), { type: "load", template: stored() }, { type: "updateElement", id: "s1", changes: { x: 50 } });
    expect(s.history.snapshots).toHaveLength(1);
    s = run(s, { type: "setElements", update: (els) => els.map((e) => ({ ...e, y: 7 })) }, { type: "pushHistory" });
    expect(s.history.snapshots[1].elements[0]).toMatchObject({ x: 50, y: 7 });
  });

  it("a gesture whose element went meanwhile (a newer stored template arrived) records nothing; moves of it are no edit", () => {
    let s = run(fresh(), { type: "load", template: stored() }, { type: "startGesture", id: "s1" });
    s = run(s, { type: "load", template: stored({ data: { elements: [el("s2")], groups: [] } }) });
    const loaded = s;
    s = run(s, { type: "updateElement", id: "s1", changes: { x: 40 } }, { type: "endGesture" });
    expect(s.history).toBe(loaded.history);
    expect(s.edits).toBe(loaded.edits);
    expect(s.gesture).toBeNull();
  });

  it("grouping needs two picked elements and records one snapshot per member, each holding the group", () => {
    const group = { id: "g2", name: "Group 2", locked: false };
    const base = run(fresh(), { type: "load", template: stored({ data: { elements: [el("a"), el("b"), el("c")], groups: [] } }) });
    expect(run(base, { type: "setSelectedElements", ids: ["a"] }, { type: "groupSelected", group })).toEqual(run(base, { type: "setSelectedElements", ids: ["a"] }));
    const s = run(base, { type: "setSelectedElement", id: "a" }, { type: "setSelectedElements", ids: ["c", "a"] }, { type: "groupSelected", group });
    expect(s.history.snapshots).toHaveLength(3);
    expect(s.history.snapshots.slice(1).map((h) => [h.groups.map((g) => g.id), h.elements.filter((e) => e.groupId).map((e) => e.id)])).toEqual([
      [["g2"], ["c"]],
      [["g2"], ["a", "c"]],
    ]);
    expect(sel(s)).toEqual([null, [], "g2"]);
  });

  it("loading takes the stored fields and layout; a missing sound id means none", () => {
    const s = run(fresh(), { type: "setFields", changes: { soundFileId: "x" } }, { type: "load", template: stored() });
    expect(s.fields).toEqual({ name: "Stored", eventType: "raid", canvasWidth: 600, canvasHeight: 300, duration: 3000, animationIn: "zoom", animationOut: "bounce", soundFileId: undefined, soundVolume: 40 });
    expect([s.groups.map((g) => g.id), s.history.snapshots.length, s.stored]).toEqual([["g1"], 1, true]);
  });

  it("a refetch after a save replaces the state only when nothing changed since the save began", () => {
    const loaded = run(fresh(), { type: "load", template: stored() }, { type: "setFields", changes: { name: "Renamed" } });
    const at = loaded.edits; // Save pressed here
    const refetched = stored({ name: "Renamed" });
    expect(run(loaded, { type: "saved", at }, { type: "load", template: refetched }).fields.name).toBe("Renamed");

    const editedMeanwhile = run(loaded, { type: "setFields", changes: { name: "Typed after save" } }, { type: "saved", at }, { type: "load", template: refetched });
    expect(editedMeanwhile.fields.name).toBe("Typed after save");
    const movedMeanwhile = run(loaded, { type: "updateElement", id: "s1", changes: { x: 99 } }, { type: "saved", at }, { type: "load", template: refetched });
    expect(movedMeanwhile.elements[0].x).toBe(99);
  });
});

describe("typed property values and undo", () => {
  const text = (extra: Partial<OverlayElement> = {}): OverlayElement => ({ ...newAlertElement("text", 0, 0, 0, "t1"), content: "Hi", ...extra });
  const loaded = () => run(fresh(), { type: "load", template: stored({ data: { elements: [text()], groups: [] } }) }, { type: "setSelectedElement", id: "t1" });
  /** Typing `word` into a field of t1, one keystroke at a time. */
  const typeInto = (key: keyof OverlayElement, word: string): AlertEditorAction[] =>
    [...word].map((_, i) => ({ type: "editProperties", id: "t1", changes: { [key]: word.slice(0, i + 1) } }));
  const undo: AlertEditorAction = { type: "undo" };
  const redo: AlertEditorAction = { type: "redo" };
  const blur: AlertEditorAction = { type: "endTyping" };
  const drag: AlertEditorAction[] = [{ type: "setElements", update: (els) => els.map((e) => ({ ...e, x: e.x + 40 })) }, { type: "pushHistory" }];
  const contentOf = (s: AlertEditorState) => s.elements.find((e) => e.id === "t1")?.content ?? null;

  it.each<[string, AlertEditorAction[], (string | null)[]]>([
    // the text content after each undo or redo
    ["undo takes back the whole burst, redo brings it back", [...typeInto("content", "Hello"), undo, redo], ["Hi", "Hello"]],
    ["a field losing the focus ends the burst", [...typeInto("content", "Ab"), blur, ...typeInto("content", "Abc"), undo, undo, redo, redo], ["Ab", "Hi", "Ab", "Abc"]],
    ["another field is another step", [...typeInto("content", "Yo"), { type: "editProperties", id: "t1", changes: { fontSize: 30 } }, undo, undo], ["Yo", "Hi"]],
    ["a drag after typing keeps the typed text on undo", [...typeInto("content", "Yo"), ...drag, undo, undo, redo, redo], ["Yo", "Hi", "Yo", "Yo"]],
    ["typing after an undo drops the redo step, not the typing", [...drag, undo, ...typeInto("content", "New"), redo, undo, redo], ["Hi", "New", "Hi", "New"]],
  ])("%s", (_, steps, expected) => {
    let s = loaded();
    const seen: (string | null)[] = [];
    for (const step of steps) {
      s = alertEditorReducer(s, step);
      if (step.type === "undo" || step.type === "redo") seen.push(contentOf(s));
    }
    expect(seen).toEqual(expected);
  });

  it("an element added by the canvas menu keeps its typed text through undo and redo", () => {
    const added = { ...newAlertElement("text", 0, 0, 1, "t2") };
    let s = run(loaded(), { type: "setElements", update: (els) => [...els, added] });
    s = run(s, { type: "editProperties", id: "t2", changes: { content: "Mine" } }, undo);
    expect(s.elements.map((e) => e.id)).toEqual(["t1"]);
    s = run(s, redo);
    expect(s.elements.find((e) => e.id === "t2")?.content).toBe("Mine");
  });

  it("a change that changes nothing, or a number that is not finite, records nothing", () => {
    const s = loaded();
    for (const changes of [{ content: "Hi" }, { fontSize: Number.NaN }, { x: Infinity }]) {
      expect(run(s, { type: "editProperties", id: "t1", changes })).toBe(s);
    }
  });

  it("renaming a group is one undo step per burst of typing", () => {
    let s = run(fresh(), { type: "load", template: stored() });
    for (const name of ["G", "Gr", "Gro"]) s = run(s, { type: "renameGroup", id: "g1", name });
    expect(s.history.snapshots).toHaveLength(2);
    s = run(s, undo);
    expect(s.groups[0].name).toBe("Group 1");
  });
});

describe("before the stored template has loaded", () => {
  const waiting = () => initialAlertEditorState(defaultAlertFields("New Alert"), false);
  it.each<[string, AlertEditorAction]>([
    ["a field", { type: "setFields", changes: { name: "Typed early", canvasWidth: 640 } }],
    ["an element from the menu", { type: "addElement", element: el("n") }],
    ["an element from the canvas menu", { type: "setElements", update: (els) => [...els, el("n")] }],
    ["a group", { type: "setGroups", update: [{ id: "g", name: "G" }] }],
    ["the add menu", { type: "setShowAddMenu", show: true }],
    ["a snapshot", { type: "pushHistory" }],
  ])("%s is refused, and the load takes over unchanged", (_, action) => {
    const start = waiting();
    const s = run(start, action);
    expect(s).toBe(start);
    expect(run(s, { type: "load", template: stored() })).toEqual(run(waiting(), { type: "load", template: stored() }));
  });

  it("edits are taken once the template has loaded, or once a new one was created", () => {
    const change: AlertEditorAction = { type: "setFields", changes: { name: "Mine" } };
    expect(run(waiting(), { type: "load", template: stored() }, change).fields.name).toBe("Mine");
    expect(run(fresh(), change, { type: "saved", at: 1 }, change).fields.name).toBe("Mine");
  });
});
