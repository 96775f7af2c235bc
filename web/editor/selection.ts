import { groupOf } from "./overlayModel";
import type { ElementGroup, OverlayElement } from "./overlayTypes";

export interface Selection {
  selectedElement: string | null;
  selectedElements: string[];
  selectedGroup: string | null;
}

export const EMPTY_SELECTION: Selection = { selectedElement: null, selectedElements: [], selectedGroup: null };

/** The primary selected element followed by the further ones, without repeats. */
export function selectionSet(sel: Selection): string[] {
  const ids = sel.selectedElement ? [sel.selectedElement, ...sel.selectedElements] : sel.selectedElements;
  return [...new Set(ids)];
}

/**
 * The selection without what the document no longer holds (after an undo, a redo, a
 * delete, an ungroup). The same object when nothing went.
 */
export function pruneSelection(sel: Selection, elements: readonly OverlayElement[], groups: readonly ElementGroup[]): Selection {
  const ids = new Set(elements.map((el) => el.id));
  const primaryGone = sel.selectedElement !== null && !ids.has(sel.selectedElement);
  const furtherGone = sel.selectedElements.some((id) => !ids.has(id));
  const groupGone = sel.selectedGroup !== null && !groups.some((g) => g.id === sel.selectedGroup);
  if (!primaryGone && !furtherGone && !groupGone) return sel;
  return {
    selectedElement: primaryGone ? null : sel.selectedElement,
    selectedElements: furtherGone ? sel.selectedElements.filter((id) => ids.has(id)) : sel.selectedElements,
    selectedGroup: groupGone ? null : sel.selectedGroup,
  };
}

const toggled = (ids: string[], id: string) => (ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id]);

/** A click on an element row of the layers list; `multi` when Ctrl or Cmd is held. */
export function selectFromList(sel: Selection, id: string | null, multi: boolean): Selection {
  if (multi && id) {
    return { selectedElement: sel.selectedElement ?? id, selectedElements: toggled(sel.selectedElements, id), selectedGroup: null };
  }
  return { selectedElement: id, selectedElements: [], selectedGroup: id ? null : sel.selectedGroup };
}

/** A click on a group: the group alone. */
export function selectGroup(id: string): Selection {
  return { selectedElement: null, selectedElements: [], selectedGroup: id };
}

/**
 * A mouse-down on an element in the canvas. A member of a locked group selects its
 * group; otherwise Ctrl/Cmd toggles it in the multi-selection, and a plain press on an
 * element already multi-selected keeps the selection as it is.
 */
export function selectOnCanvas(sel: Selection, el: OverlayElement, groups: readonly ElementGroup[], additive: boolean): Selection {
  const group = groupOf(el, groups);
  if (group?.locked) return selectGroup(group.id);
  let next: Selection;
  if (additive) {
    next = { ...sel, selectedElements: toggled(sel.selectedElements, el.id), selectedElement: sel.selectedElement ?? el.id };
  } else if (sel.selectedElements.includes(el.id)) {
    next = sel;
  } else {
    next = { ...sel, selectedElements: [], selectedElement: el.id };
  }
  if (next.selectedGroup && el.groupId !== next.selectedGroup) next = { ...next, selectedGroup: null };
  return next;
}
