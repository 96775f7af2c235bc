import { groupOf } from "../overlayModel";
import type { ElementGroup, OverlayElement } from "../overlayTypes";

/** Elements in list order: highest zIndex first (absent is 0), ties keep document order. */
export function sortedLayers(elements: readonly OverlayElement[]): OverlayElement[] {
  return elements
    .map((el, index) => ({ el, index }))
    .sort((a, b) => (b.el.zIndex ?? 0) - (a.el.zIndex ?? 0) || a.index - b.index)
    .map(({ el }) => el);
}

export interface LayerMember {
  element: OverlayElement;
  /** Position in the sorted list. */
  position: number;
}

export type LayerRow =
  | { kind: "element"; element: OverlayElement; position: number }
  | {
      kind: "group";
      group: ElementGroup;
      /** Position of the group's first (highest) member. */
      position: number;
      /** Members in list order. */
      members: LayerMember[];
      /** The position a drop after the group aims at, less one. */
      last: number;
    };

/**
 * The rows of the layers list: an element row per ungrouped element and one block per
 * group, made where its highest member stands. An element whose groupId names a group the
 * document does not hold gets a row of its own, as the canvas treats it: nothing is ever
 * out of the list's reach.
 */
export function buildLayerRows(sorted: readonly OverlayElement[], groups: readonly ElementGroup[]): LayerRow[] {
  const rows: LayerRow[] = [];
  const shown = new Set<string>();
  sorted.forEach((element, position) => {
    const group = groupOf(element, groups);
    if (!group) {
      rows.push({ kind: "element", element, position });
      return;
    }
    if (shown.has(group.id)) return;
    shown.add(group.id);
    const members: LayerMember[] = [];
    sorted.forEach((el, p) => {
      if (el.groupId === group.id) members.push({ element: el, position: p });
    });
    rows.push({ kind: "group", group, position, members, last: position + members.length - 1 });
  });
  return rows;
}
