import { createStore, type StoreApi } from "zustand/vanilla";
import type { EditorDocument } from "./applyCommand";
import { HIDDEN_MENU, HIDDEN_TOOLTIP, type ContextMenuState, type TooltipState } from "./canvasTypes";
import type { GroupDragState, ListDragState } from "./panelTypes";
import { EMPTY_SELECTION, pruneSelection, type Selection } from "./selection";

/**
 * Everything one visit of the overlay editor shows and edits. Handlers read it
 * through `getState()` at the moment they run, so they never see a stale copy.
 */
export interface EditorState extends Selection, EditorDocument {
  name: string;
  showGrid: boolean;
  editingElementId: string | null;
  contextMenu: ContextMenuState;
  tooltipState: TooltipState;
  expandedGroups: Set<string>;
  showAddMenu: boolean;
  listDragState: ListDragState;
  groupDragState: GroupDragState;
  /** The document may be edited: the stored one has arrived, or there is none to load. */
  ready: boolean;
  /** Changes made to the document so far, and how many of them the last successful save holds. */
  edits: number;
  savedEdits: number;
  /** The document as the backend stores it: the one loaded, or the last one saved. */
  savedDoc: EditorDocument | null;
}

export type EditorStore = StoreApi<EditorState>;


export function createEditorStore(name: string, ready: boolean): EditorStore {
  return createStore<EditorState>()(() => ({
    name,
    elements: [],
    groups: [],
    ...EMPTY_SELECTION,
    showGrid: true,
    editingElementId: null,
    contextMenu: HIDDEN_MENU,
    tooltipState: HIDDEN_TOOLTIP,
    expandedGroups: new Set(),
    showAddMenu: false,
    listDragState: { draggingIndex: null, hoverIndex: null },
    groupDragState: { groupId: null, fromId: null, hoverId: null },
    ready,
    edits: 0,
    savedEdits: 0,
    savedDoc: null,
  }));
}

export const hasUnsavedEdits = (s: Pick<EditorState, "edits" | "savedEdits">) => s.edits !== s.savedEdits;

/**
 * Replaces the document with an edited one and counts the edit (unless `counts` is false:
 * a measurement the canvas takes is no unsaved change). Refused until the document may
 * be edited, so nothing typed before the stored one arrived can later be saved over it.
 * Returns whether the change was taken.
 */
export function changeDoc(store: EditorStore, next: EditorDocument, counts = true): boolean {
  const s = store.getState();
  if (!s.ready) return false;
  if (next.elements === s.elements && next.groups === s.groups) return true;
  store.setState({ elements: next.elements, groups: next.groups, edits: s.edits + (counts ? 1 : 0), ...leftBehind(s, next) });
  return true;
}

/** The selection and the in-place editor lose what the new document no longer holds. */
function leftBehind(s: EditorState, next: EditorDocument): Partial<EditorState> {
  const sel = selectionOf(s);
  const pruned = pruneSelection(sel, next.elements, next.groups);
  const editingGone = s.editingElementId !== null && !next.elements.some((el) => el.id === s.editingElementId);
  return { ...(pruned === sel ? {} : pruned), ...(editingGone ? { editingElementId: null } : {}) };
}

/**
 * Runs an editing step (which may send and record commands) only while the document
 * may be edited, and takes its result. Returns whether it ran.
 */
export function edit(store: EditorStore, step: (doc: EditorState) => EditorDocument): boolean {
  const s = store.getState();
  if (!s.ready) return false;
  return changeDoc(store, step(s));
}

/** As `edit`, for a step that also has a result; undefined when the step did not run. */
export function editWith<T>(store: EditorStore, step: (doc: EditorState) => { doc: EditorDocument; result: T }): T | undefined {
  const s = store.getState();
  if (!s.ready) return undefined;
  const { doc, result } = step(s);
  changeDoc(store, doc);
  return result;
}

/**
 * A reply of the load: taken while nothing unsaved would be lost. Selection and
 * history stay. Returns whether it was taken.
 */
export function receiveDocument(store: EditorStore, doc: EditorDocument, name: string | undefined): boolean {
  const s = store.getState();
  if (s.ready && hasUnsavedEdits(s)) return false;
  store.setState({
    elements: doc.elements,
    groups: doc.groups,
    savedDoc: doc,
    ready: true,
    ...(name === undefined ? {} : { name }),
    ...leftBehind(s, doc),
  });
  return true;
}

export function select(store: EditorStore, sel: Selection): void {
  const s = store.getState();
  if (s.selectedElement === sel.selectedElement && s.selectedElements === sel.selectedElements && s.selectedGroup === sel.selectedGroup) return;
  store.setState({ selectedElement: sel.selectedElement, selectedElements: sel.selectedElements, selectedGroup: sel.selectedGroup });
}

export const selectionOf = (s: EditorState): Selection => ({
  selectedElement: s.selectedElement,
  selectedElements: s.selectedElements,
  selectedGroup: s.selectedGroup,
});
