import type { DragEvent } from "react";
import type { GroupDragState } from "../panelTypes";
import type { OverlayElement } from "../overlayTypes";

export type DropTargetType = "before-group" | "after-group" | "into-group" | "out-of-group";

/** The panel's own highlight: a group id for the first three types, an element id for the last. */
export interface DropTarget {
  type: DropTargetType;
  id: string;
}

/** What every row of the list needs to know about the drag in progress. */
export interface LayerDrag {
  list: OverlayElement[];
  /** The list row being dragged, during a list drag. */
  dragging: number | null;
  hover: number | null;
  /** The group drag in progress, when a member is being dragged. */
  group: GroupDragState | null;
  target: DropTarget | null;
  /** The element is listed outside any group (it has none, or its group is missing). */
  loose: (el: OverlayElement) => boolean;
  setTarget: (target: DropTarget | null) => void;
}

const DRAG_TYPE = "application/x-brevalon-layer";

/**
 * Starts a row drag. The data has a type of its own, so a row dropped on a text field
 * types nothing into it; some engines start no drag without any data.
 */
export function startRowDrag(e: DragEvent, id: string): void {
  if (!e.dataTransfer) return;
  e.dataTransfer.effectAllowed = "move";
  e.dataTransfer.setData(DRAG_TYPE, id);
}

export function allowDrop(e: DragEvent): void {
  e.preventDefault();
  if (e.dataTransfer) e.dataTransfer.dropEffect = "move";
}

export const sameTarget = (a: DropTarget | null, b: DropTarget | null) => a?.type === b?.type && a?.id === b?.id;

/**
 * What a drop zone passes as `to` for a drop into the gap before list position `gap`. A
 * single element is put at that index of the list without it, so below its own row the
 * gap moves up by one; a group moves as a block and its own members are counted out by
 * the drop itself.
 */
export function zoneDropIndex(from: number, gap: number, movesAlone: boolean): number {
  return movesAlone && gap > from ? gap - 1 : gap;
}
