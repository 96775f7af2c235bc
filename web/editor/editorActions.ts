import type { EditorDocument } from "./applyCommand";
import type { OverlayCommandManager } from "./OverlayCommandManager";
import { createOverlayElement, type FactoryDeps } from "./overlayModel";
import type { ElementGroup, ElementType, OverlayElement } from "./overlayTypes";

export interface Selection {
  selectedElement: string | null;
  selectedElements: string[];
  selectedGroup: string | null;
}

/** The elements and groups with the selection: what each of the editor's three columns shows. */
export interface SelectionView extends Selection {
  elements: OverlayElement[];
  groups: ElementGroup[];
}

export const EMPTY_SELECTION: Selection = { selectedElement: null, selectedElements: [], selectedGroup: null };

/** The primary selected element followed by the further ones, without repeats. */
export function selectionSet(sel: Selection): string[] {
  const ids = sel.selectedElement ? [sel.selectedElement, ...sel.selectedElements] : sel.selectedElements;
  return [...new Set(ids)];
}

/** Merges `changes` into one element and tells the manager field by field. */
export function updateElement(
  doc: EditorDocument,
  id: string,
  changes: Partial<OverlayElement>,
  manager: OverlayCommandManager,
): EditorDocument {
  const before = doc.elements.find((el) => el.id === id);
  if (!before) return doc;
  const next: Record<string, unknown> = { ...before };
  for (const [field, value] of Object.entries(changes)) {
    if (value === undefined) delete next[field];
    else next[field] = value;
  }
  for (const [field, value] of Object.entries(changes)) {
    manager.setProperty(id, field, value, (before as unknown as Record<string, unknown>)[field]);
  }
  return { ...doc, elements: doc.elements.map((el) => (el.id === id ? (next as unknown as OverlayElement) : el)) };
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

/** Groups the selection: members rise above everything, keeping their order. */
export function groupSelection(
  doc: EditorDocument,
  sel: Selection,
  manager: OverlayCommandManager,
  now: () => number = Date.now,
): { doc: EditorDocument; group: ElementGroup; count: number } | null {
  const ids = selectionSet(sel);
  if (ids.length < 2) return null;
  const group: ElementGroup = { id: `group-${now()}`, name: `Group ${doc.groups.length + 1}`, locked: true };
  const top = Math.max(0, ...doc.elements.map((el) => el.zIndex ?? 0));
  const members = doc.elements
    .map((el, index) => ({ el, index }))
    .filter(({ el }) => ids.includes(el.id))
    .sort((a, b) => (b.el.zIndex ?? 0) - (a.el.zIndex ?? 0) || a.index - b.index)
    .map(({ el }) => el);
  const n = members.length;
  const changed = new Map<string, OverlayElement>();
  members.forEach((el, k) => {
    const zIndex = top + n - k;
    changed.set(el.id, { ...el, groupId: group.id, zIndex });
    manager.setProperty(el.id, "groupId", group.id, el.groupId);
    manager.reorderElement(el.id, zIndex, el.zIndex ?? 0);
  });
  return {
    doc: { elements: doc.elements.map((el) => changed.get(el.id) ?? el), groups: [...doc.groups, group] },
    group,
    count: n,
  };
}
