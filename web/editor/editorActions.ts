import type { EditorDocument } from "./applyCommand";
import type { OverlayCommandManager } from "./OverlayCommandManager";
import { createOverlayElement, type FactoryDeps } from "./overlayModel";
import type { ElementGroup, ElementType, OverlayElement } from "./overlayTypes";
import { finite } from "./resizeGeometry";
import { selectionSet, type Selection } from "./selection";

export { EMPTY_SELECTION, selectionSet, type Selection } from "./selection";

/** The elements and groups with the selection: what each of the editor's three columns shows. */
export interface SelectionView extends Selection {
  elements: OverlayElement[];
  groups: ElementGroup[];
}

/** Merges `changes` into one element and tells the manager field by field. */
export function updateElement(
  doc: EditorDocument,
  id: string,
  changes: Partial<OverlayElement>,
  manager: OverlayCommandManager,
  previous?: Partial<OverlayElement>,
): EditorDocument {
  const before = doc.elements.find((el) => el.id === id);
  if (!before) return doc;
  // A non-finite number would be sent and saved as null: such a change is not taken. Nor is
  // a field given the value it has (a field left without typing): that is no edit.
  const current = before as unknown as Record<string, unknown>;
  const taken = Object.entries(changes).filter(
    ([field, value]) => (typeof value !== "number" || Number.isFinite(value)) && value !== current[field],
  );
  if (taken.length === 0) return doc;
  const next: Record<string, unknown> = { ...before };
  for (const [field, value] of taken) {
    if (value === undefined) delete next[field];
    else next[field] = value;
  }
  for (const [field, value] of taken) {
    const prev = previous && field in previous ? previous : before;
    manager.setProperty(id, field, value, (prev as unknown as Record<string, unknown>)[field]);
  }
  return { ...doc, elements: doc.elements.map((el) => (el.id === id ? (next as unknown as OverlayElement) : el)) };
}

/** What the canvas measures of an element (a picture's own size) rather than what the user edits. */
export const MEASURED_FIELDS = ["naturalWidth", "naturalHeight"] as const;

/**
 * Takes measured fields into an element: sent live so the backend's copy has them, saved
 * with the document, but never an undo step (nothing the user did).
 */
export function measureElement(doc: EditorDocument, id: string, measured: Partial<OverlayElement>, manager: OverlayCommandManager): EditorDocument {
  const before = doc.elements.find((el) => el.id === id);
  if (!before) return doc;
  const current = before as unknown as Record<string, unknown>;
  const taken = Object.entries(measured).filter(([field, value]) => typeof value === "number" && Number.isFinite(value) && value !== current[field]);
  if (taken.length === 0) return doc;
  for (const [field, value] of taken) manager.emitProperty(id, field, value);
  const next = { ...before, ...Object.fromEntries(taken) };
  return { ...doc, elements: doc.elements.map((el) => (el.id === id ? next : el)) };
}

/** Makes a new element (optionally placed), appends it and records it. */
export function addElement(
  doc: EditorDocument,
  type: ElementType,
  manager: OverlayCommandManager,
  place?: (el: OverlayElement) => Partial<OverlayElement>,
  deps?: FactoryDeps,
): { doc: EditorDocument; element: OverlayElement } {
  const made = createOverlayElement(type, doc.elements.length, deps);
  const element = place ? { ...made, ...place(made) } : made;
  manager.addElement(element);
  return { doc: { ...doc, elements: [...doc.elements, element] }, element };
}

/**
 * Groups the selection: members rise above everything, keeping their order. One undo
 * step, which also takes the group record out again.
 */
export function groupSelection(
  doc: EditorDocument,
  sel: Selection,
  manager: OverlayCommandManager,
  now: () => number = Date.now,
): { doc: EditorDocument; group: ElementGroup; count: number } | null {
  const ids = selectionSet(sel);
  // Only elements the document holds count: the selection may name one an undo took away.
  const members = doc.elements
    .map((el, index) => ({ el, index }))
    .filter(({ el }) => ids.includes(el.id))
    .sort((a, b) => (b.el.zIndex ?? 0) - (a.el.zIndex ?? 0) || a.index - b.index)
    .map(({ el }) => el);
  if (members.length < 2) return null;
  const group: ElementGroup = { id: `group-${now()}`, name: `Group ${doc.groups.length + 1}`, locked: true };
  const top = Math.max(0, ...doc.elements.map((el) => el.zIndex ?? 0));
  const n = members.length;
  const changed = new Map<string, OverlayElement>();
  manager.batch(() => {
    manager.addGroupRecord(group);
    members.forEach((el, k) => {
      const zIndex = top + n - k;
      changed.set(el.id, { ...el, groupId: group.id, zIndex });
      manager.setMembership(el.id, group.id, el.groupId);
      manager.reorderElement(el.id, zIndex, el.zIndex ?? 0);
    });
  });
  return {
    doc: { elements: doc.elements.map((el) => changed.get(el.id) ?? el), groups: [...doc.groups, group] },
    group,
    count: n,
  };
}

/**
 * Removes an element and records it whole. A group left without members loses its record
 * in the same undo step, so an undo brings the element back into its group.
 */
export function deleteElement(doc: EditorDocument, id: string, manager: OverlayCommandManager): EditorDocument {
  const gone = doc.elements.find((el) => el.id === id);
  if (!gone) return doc;
  const elements = doc.elements.filter((el) => el.id !== id);
  const emptied = gone.groupId && !elements.some((el) => el.groupId === gone.groupId) ? doc.groups.find((g) => g.id === gone.groupId) : undefined;
  manager.batch(() => {
    manager.deleteElement(id, gone);
    if (emptied) manager.removeGroupRecord(emptied);
  });
  return { elements, groups: emptied ? doc.groups.filter((g) => g !== emptied) : doc.groups };
}

/** Dissolves a group in one undo step: every member loses its groupId (sent), the record goes (not sent). */
export function ungroup(doc: EditorDocument, groupId: string, manager: OverlayCommandManager): EditorDocument {
  const group = doc.groups.find((g) => g.id === groupId);
  if (!group) return doc;
  let elements = doc.elements;
  manager.batch(() => {
    elements = doc.elements.map((el) => {
      if (el.groupId !== groupId) return el;
      const rest = { ...el };
      delete rest.groupId;
      manager.setMembership(el.id, undefined, groupId);
      return rest;
    });
    manager.removeGroupRecord(group);
  });
  return { elements, groups: doc.groups.filter((g) => g !== group) };
}

/** Changes a group record only (locking, renaming): neither sent nor recorded. */
export function patchGroup(doc: EditorDocument, groupId: string, patch: Partial<ElementGroup>): EditorDocument {
  if (!doc.groups.some((g) => g.id === groupId)) return doc;
  return { ...doc, groups: doc.groups.map((g) => (g.id === groupId ? { ...g, ...patch } : g)) };
}

/** Hides or shows an element; an absent flag counts as shown, so the first hide is recorded. */
export function toggleElementHidden(doc: EditorDocument, id: string, manager: OverlayCommandManager): EditorDocument {
  const el = doc.elements.find((e) => e.id === id);
  if (!el) return doc;
  return updateElement(doc, id, { hidden: !(el.hidden === true) }, manager, { hidden: el.hidden === true });
}

export function toggleGroupHidden(doc: EditorDocument, groupId: string, manager: OverlayCommandManager): EditorDocument {
  const group = doc.groups.find((g) => g.id === groupId);
  if (!group) return doc;
  const previous = group.hidden === true;
  manager.toggleGroup(groupId, !previous, previous);
  return patchGroup(doc, groupId, { hidden: !previous });
}

/**
 * Moves elements by an arrow key's step, unsnapped: one move each on the live channel, one
 * undo step for the press, so an undo never stops at a half-moved group.
 */
export function nudge(doc: EditorDocument, ids: readonly string[], dx: number, dy: number, manager: OverlayCommandManager): EditorDocument {
  if (ids.length === 0) return doc;
  let elements = doc.elements;
  manager.batch(() => {
    elements = doc.elements.map((el) => {
      if (!ids.includes(el.id)) return el;
      // Stored data may lack a position: it counts as 0, never as NaN.
      const x0 = finite(el.x);
      const y0 = finite(el.y);
      const x = x0 + dx;
      const y = y0 + dy;
      manager.moveElement(el.id, x, y, x0, y0);
      return { ...el, x, y };
    });
  });
  return { ...doc, elements };
}
