import type { AlertTemplate } from "../../hooks/alerts";
import type { ElementGroup, OverlayElement } from "../overlayTypes";
import { EMPTY_HISTORY, initHistory, recordSnapshot, stepHistory, type History } from "./alertHistory";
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
  | { type: "initHistory"; elements: OverlayElement[]; groups: ElementGroup[] }
  | { type: "undo" }
  | { type: "redo" }
  | { type: "setFields"; changes: Partial<AlertFields> }
  | { type: "load"; template: AlertTemplate }
  | { type: "saved"; at: number };

export function initialAlertEditorState(fields: AlertFields): AlertEditorState {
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
  return { ...s, edits: s.edits + 1, history: recordSnapshot(s.history, s) };
}

// A picture's natural size is read from its file: the template needs no saving for it.
const isNaturalSize = (changes: Partial<OverlayElement>) =>
  Object.keys(changes).every((k) => k === "naturalWidth" || k === "naturalHeight");

const mapElement = (s: AlertEditorState, id: string, f: (el: OverlayElement) => OverlayElement) =>
  s.elements.map((el) => (el.id === id ? f(el) : el));
const mapGroup = (s: AlertEditorState, id: string, f: (g: ElementGroup) => ElementGroup) =>
  s.groups.map((g) => (g.id === id ? f(g) : g));

function withoutGroupId(el: OverlayElement): OverlayElement {
  const copy = { ...el };
  delete copy.groupId;
  return copy;
}

export function alertEditorReducer(s: AlertEditorState, a: AlertEditorAction): AlertEditorState {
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
      const elements = mapElement(s, a.id, (el) => ({ ...el, ...a.changes }));
      return isNaturalSize(a.changes) ? { ...s, elements } : edit(s, { elements });
    }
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
    case "renameGroup":
      return recorded({ ...s, groups: mapGroup(s, a.id, (g) => ({ ...g, name: a.name })) });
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
      return { ...s, history: recordSnapshot(s.history, { elements: a.elements ?? s.elements, groups: a.groups ?? s.groups }) };
    case "initHistory":
      return { ...s, history: initHistory(a) };
    case "undo":
    case "redo": {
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
        cleanAt: s.edits,
      };
    }
    case "saved":
      return { ...s, stored: true, cleanAt: a.at };
  }
}
