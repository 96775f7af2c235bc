import type { ElementGroup, OverlayElement } from "../overlayTypes";

export const HISTORY_LIMIT = 50;

export interface Layout {
  elements: OverlayElement[];
  groups: ElementGroup[];
}

/** Snapshots of the layout; index −1 while there are none. */
export interface History {
  snapshots: Layout[];
  index: number;
}

export const EMPTY_HISTORY: History = { snapshots: [], index: -1 };

function copyLayout(layout: Layout): Layout {
  return structuredClone({ elements: layout.elements, groups: layout.groups });
}

/** Starts over with one snapshot of the given layout. */
export function initHistory(layout: Layout): History {
  return { snapshots: [copyLayout(layout)], index: 0 };
}

/** Records a copy of the layout after the current snapshot, dropping redo snapshots and the oldest beyond the limit. */
export function recordSnapshot(history: History, layout: Layout): History {
  const snapshots = [...history.snapshots.slice(0, history.index + 1), copyLayout(layout)];
  if (snapshots.length > HISTORY_LIMIT) snapshots.splice(0, snapshots.length - HISTORY_LIMIT);
  return { snapshots, index: snapshots.length - 1 };
}

/** Puts a copy of the layout in place of the current snapshot (the newest), or records it when there is none. */
export function replaceSnapshot(history: History, layout: Layout): History {
  if (history.index < 0) return recordSnapshot(history, layout);
  const snapshots = [...history.snapshots.slice(0, history.index), copyLayout(layout)];
  return { snapshots, index: snapshots.length - 1 };
}

export const canUndo = (h: History) => h.index > 0;
export const canRedo = (h: History) => h.index < h.snapshots.length - 1;

/** The history one step back or forward and a fresh copy of the layout to restore; null when there is no step. */
export function stepHistory(history: History, direction: -1 | 1): { history: History; layout: Layout } | null {
  if (direction === -1 ? !canUndo(history) : !canRedo(history)) return null;
  const index = history.index + direction;
  return { history: { ...history, index }, layout: copyLayout(history.snapshots[index]) };
}
