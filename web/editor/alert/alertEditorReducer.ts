import type { AlertTemplate } from "../../hooks/alerts";
import { MEASURED_FIELDS } from "../editorActions";
import type { ElementGroup, OverlayElement } from "../overlayTypes";
import { EMPTY_HISTORY, initHistory, recordSnapshot, replaceSnapshot, stepHistory, type History } from "./alertHistory";
import { fieldsOf, type AlertFields } from "./alertRecords";

export interface AlertEditorState {
  fields: AlertFields;
  elements: OverlayElement[];
  groups: ElementGroup[];
  selectedElement: string | null;
  selectedElements: string[];
  selectedGroup: string | null;
  expandedGroups: Set<string>;
  showAddMenu: boolean;
  history: History;
  /** Changes made by the user (fields and layout) since the editor opened. */
  edits: number;
  /** The value of `edits` that matches the stored template. */
  cleanAt: number;
  /** The stored template is known: loaded, or just created from this editor. */
  stored: boolean;
  /** Edits are taken: a new template, or the stored one has loaded. */
  ready: boolean;
  /**
   * The field being typed into, when its last change recorded the newest snapshot:
   * further changes of that field replace that snapshot instead of adding one.
   */
  typing: string | null;
  /**
   * The element a canvas gesture (drag, resize, turn) works on, from the press to the
   * release. Meanwhile undo and redo wait: they would take the element from under the
   * pointer, and the release would record a step over theirs.
   */
  gesture: string | null;
}

type Update<T> = T | ((current: T) => T);

export type AlertEditorAction =
  | { type: "setSelectedElement"; id: string | null }
  | { type: "setSelectedElements"; ids: string[] }
  | { type: "setSelectedGroup"; id: string | null }
  | { type: "toggleExpandedGroup"; id: string }
  | { type: "setShowAddMenu"; show: boolean }
  | { type: "setElements"; update: Update<OverlayElement[]> }
  | { type: "setGroups"; update: Update<ElementGroup[]> }
  | { type: "updateElement"; id: string; changes: Partial<OverlayElement> }
  | { type: "editProperties"; id: string; changes: Partial<OverlayElement>; alone?: boolean }
  | { type: "endTyping" }
  | { type: "addElement"; element: OverlayElement }
  | { type: "deleteElement"; id: string }
  | { type: "renameGroup"; id: string; name: string }
  | { type: "toggleGroupLock"; id: string }
  | { type: "toggleElementHidden"; id: string }
  | { type: "toggleGroupHidden"; id: string }
  | { type: "addToGroup"; elementId: string; groupId: string }
  | { type: "ungroup"; groupId: string }
  | { type: "groupSelected"; group: ElementGroup }
  | { type: "pushHistory"; elements?: OverlayElement[]; groups?: ElementGroup[] }
  | { type: "startGesture"; id: string }
  | { type: "endGesture" }
  | { type: "initHistory"; elements: OverlayElement[]; groups: ElementGroup[] }
  | { type: "undo" }
  | { type: "redo" }
  | { type: "setFields"; changes: Partial<AlertFields> }
  | { type: "load"; template: AlertTemplate }
  | { type: "saved"; at: number };

/** `ready` false: a stored template is on its way, and nothing is edited before it has arrived. */
export function initialAlertEditorState(fields: AlertFields, ready = true): AlertEditorState {
  return {
    fields,
    elements: [],
    groups: [],
    selectedElement: null,
    selectedElements: [],
    selectedGroup: null,
    expandedGroups: new Set(),
    showAddMenu: false,
    history: EMPTY_HISTORY,
    edits: 0,
    cleanAt: 0,
    stored: false,
    ready,
    typing: null,
    gesture: null,
  };
}

const apply = <T>(update: Update<T>, current: T): T =>
  typeof update === "function" ? (update as (c: T) => T)(current) : update;

/** A user change of the layout, without a snapshot. */
function edit(s: AlertEditorState, layout: Partial<Pick<AlertEditorState, "elements" | "groups">>): AlertEditorState {
  return { ...s, ...layout, edits: s.edits + 1 };
}

/** A user change of the layout with a snapshot of the state it produces. */
function recorded(s: AlertEditorState): AlertEditorState {
  return { ...s, edits: s.edits + 1, history: recordSnapshot(s.history, s), typing: null };
}

/**
 * A change typed into a field: recorded like any other, except that while the same field
 * goes on changing, its snapshot is replaced, so one undo step takes back one burst of typing.
 */
function typed(s: AlertEditorState, field: string | null): AlertEditorState {
  const h = s.history;
  const history = field !== null && s.typing === field && h.index === h.snapshots.length - 1 ? replaceSnapshot(h, s) : recordSnapshot(h, s);
  return { ...s, edits: s.edits + 1, history, typing: field };
}

/** The changes that would change something; numbers that are not finite are never taken. */
function effectiveChanges(el: OverlayElement, changes: Partial<OverlayElement>): Partial<OverlayElement> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(changes)) {
    if (typeof value === "number" && !Number.isFinite(value)) continue;
    if (Object.is((el as unknown as Record<string, unknown>)[key], value)) continue;
    out[key] = value;
  }
  return out as Partial<OverlayElement>;
}

// What the canvas measures (a picture's natural size, read from its file): the template needs no saving for it.
const MEASURED: ReadonlySet<string> = new Set(MEASURED_FIELDS);
const isMeasurement = (changes: Partial<OverlayElement>) => Object.keys(changes).every((k) => MEASURED.has(k));

const mapElement = (s: AlertEditorState, id: string, f: (el: OverlayElement) => OverlayElement) =>
  s.elements.map((el) => (el.id === id ? f(el) : el));
const mapGroup = (s: AlertEditorState, id: string, f: (g: ElementGroup) => ElementGroup) =>
  s.groups.map((g) => (g.id === id ? f(g) : g));

function withoutGroupId(el: OverlayElement): OverlayElement {
  const copy = { ...el };
  delete copy.groupId;
  return copy;
}

/** What can happen before the stored template has arrived: selecting, and the arrival itself. */
const BEFORE_LOAD = new Set<AlertEditorAction["type"]>([
  "setSelectedElement",
  "setSelectedElements",
  "setSelectedGroup",
  "toggleExpandedGroup",
  "endTyping",
  "load",
  "saved",
]);

export function alertEditorReducer(s: AlertEditorState, a: AlertEditorAction): AlertEditorState {
  // Anything typed or placed now would be replaced by the stored template: it is refused.
  if (!s.ready && !BEFORE_LOAD.has(a.type) && !(a.type === "setShowAddMenu" && !a.show)) return s;
  switch (a.type) {
    case "setSelectedElement":
      return { ...s, selectedElement: a.id, selectedGroup: a.id !== null ? null : s.selectedGroup };
    case "setSelectedElements":
      return { ...s, selectedElements: a.ids };
    case "setSelectedGroup":
      return a.id !== null
        ? { ...s, selectedGroup: a.id, selectedElement: null, selectedElements: [] }
        : { ...s, selectedGroup: null };
    case "toggleExpandedGroup": {
      const expandedGroups = new Set(s.expandedGroups);
      if (!expandedGroups.delete(a.id)) expandedGroups.add(a.id);
      return { ...s, expandedGroups };
    }
    case "setShowAddMenu":
      return { ...s, showAddMenu: a.show };
    case "setElements":
      return edit(s, { elements: apply(a.update, s.elements) });
    case "setGroups":
      return edit(s, { groups: apply(a.update, s.groups) });
    case "updateElement": {
      // A number that is not finite would be saved as null: it is never taken.
      const changes = Object.entries(a.changes).filter(([, v]) => typeof v !== "number" || Number.isFinite(v));
      if (changes.length === 0 || !s.elements.some((el) => el.id === a.id)) return s;
      const elements = mapElement(s, a.id, (el) => ({ ...el, ...Object.fromEntries(changes) }));
      return isMeasurement(a.changes) ? { ...s, elements } : edit(s, { elements });
    }
    case "editProperties": {
      const el = s.elements.find((x) => x.id === a.id);
      if (!el) return s;
      const changes = effectiveChanges(el, a.changes);
      const keys = Object.keys(changes).sort();
      if (keys.length === 0) return s;
      const field = a.alone ? null : `element:${a.id}:${keys.join(",")}`;
      return typed({ ...s, elements: mapElement(s, a.id, (x) => ({ ...x, ...changes })) }, field);
    }
    case "endTyping":
      return s.typing === null ? s : { ...s, typing: null };
    case "addElement":
      return recorded({
        ...s,
        elements: [...s.elements, a.element],
        selectedElement: a.element.id,
        selectedElements: [a.element.id],
      });
    case "deleteElement":
      return recorded({
        ...s,
        elements: s.elements.filter((el) => el.id !== a.id),
        selectedElement: s.selectedElement === a.id ? null : s.selectedElement,
        selectedElements: s.selectedElements.filter((id) => id !== a.id),
      });
    case "renameGroup": {
      const group = s.groups.find((g) => g.id === a.id);
      if (!group || group.name === a.name) return s;
      return typed({ ...s, groups: mapGroup(s, a.id, (g) => ({ ...g, name: a.name })) }, `group:${a.id}:name`);
    }
    case "toggleGroupLock":
      return recorded({ ...s, groups: mapGroup(s, a.id, (g) => ({ ...g, locked: !g.locked })) });
    case "toggleElementHidden":
      return recorded({ ...s, elements: mapElement(s, a.id, (el) => ({ ...el, hidden: !el.hidden })) });
    case "toggleGroupHidden":
      return recorded({ ...s, groups: mapGroup(s, a.id, (g) => ({ ...g, hidden: !g.hidden })) });
    case "addToGroup":
      return recorded({ ...s, elements: mapElement(s, a.elementId, (el) => ({ ...el, groupId: a.groupId })) });
    case "ungroup":
      return recorded({
        ...s,
        groups: s.groups.filter((g) => g.id !== a.groupId),
        elements: s.elements.map((el) => (el.groupId === a.groupId ? withoutGroupId(el) : el)),
        selectedGroup: s.selectedGroup === a.groupId ? null : s.selectedGroup,
      });
    case "groupSelected": {
      if (s.selectedElements.length < 2) return s;
      let next = edit(s, { groups: [...s.groups, a.group] });
      for (const id of s.selectedElements) next = alertEditorReducer(next, { type: "addToGroup", elementId: id, groupId: a.group.id });
      return alertEditorReducer(next, { type: "setSelectedGroup", id: a.group.id });
    }
    case "pushHistory":
      return { ...s, history: recordSnapshot(s.history, { elements: a.elements ?? s.elements, groups: a.groups ?? s.groups }), typing: null };
    case "startGesture":
      return { ...s, gesture: a.id };
    case "endGesture": {
      if (s.gesture === null) return s;
      // One snapshot per gesture, and none for an element the layout no longer holds.
      const held = s.elements.some((el) => el.id === s.gesture);
      return { ...s, gesture: null, ...(held ? { history: recordSnapshot(s.history, s), typing: null } : {}) };
    }
    case "initHistory":
      return { ...s, history: initHistory(a), typing: null };
    case "undo":
    case "redo": {
      if (s.gesture !== null) return s;
      const step = stepHistory(s.history, a.type === "undo" ? -1 : 1);
      if (!step) return s;
      return {
        ...s,
        ...step.layout,
        history: step.history,
        selectedElement: null,
        selectedElements: [],
        selectedGroup: null,
        edits: s.edits + 1,
        typing: null,
      };
    }
    case "setFields":
      return { ...s, fields: { ...s.fields, ...a.changes }, edits: s.edits + 1 };
    case "load": {
      // A refetch never throws away changes the stored template does not hold yet.
      if (s.stored && s.edits !== s.cleanAt) return s;
      const elements = a.template.data?.elements ?? [];
      const groups = a.template.data?.groups ?? [];
      return {
        ...s,
        fields: fieldsOf(a.template),
        elements,
        groups,
        history: initHistory({ elements, groups }),
        stored: true,
        ready: true,
        cleanAt: s.edits,
        typing: null,
      };
    }
    case "saved":
      return { ...s, stored: true, ready: true, cleanAt: a.at };
  }
}
