import type { EditorDocument } from "../applyCommand";
import type { OverlayCommandManager } from "../OverlayCommandManager";
import { groupOf } from "../overlayModel";
import type { OverlayElement } from "../overlayTypes";

// The layers list's drops. Each returns the new document, or null when the drop changes
// nothing, and tells the manager every change so that it is sent and can be undone: one
// undo step per drop, which gives back the order and the membership together.

type Reorders = Pick<OverlayCommandManager, "reorderElement" | "setMembership" | "batch">;

const z = (el: OverlayElement) => el.zIndex ?? 0;

/**
 * A drop of list row `from` on position `to` of `list` (the sorted list, top first): the
 * element, or its whole group as a block, moves there and every element is renumbered
 * count − 1 … 0 from the top, one recorded reorder each.
 */
export function reorderList(
  doc: EditorDocument,
  from: number | null,
  to: number,
  list: readonly OverlayElement[],
  manager: Reorders,
): EditorDocument | null {
  if (from === null || from === to) return null;
  const dragged = list[from];
  if (!dragged) return null;

  let order: OverlayElement[];
  // An element whose group record is missing is listed on its own and moves alone.
  if (groupOf(dragged, doc.groups)) {
    const members = list.filter((el) => el.groupId === dragged.groupId);
    const rest = list.filter((el) => el.groupId !== dragged.groupId);
    const at = Math.min(Math.max(to > from ? to - members.length : to, 0), rest.length);
    order = [...rest.slice(0, at), ...members, ...rest.slice(at)];
  } else {
    order = list.filter((_, i) => i !== from);
    order.splice(to, 0, dragged);
  }

  // The list is the panel's view of the document; renumber the page's own records, and
  // keep any the list missed at the bottom rather than dropping them.
  const byId = new Map(doc.elements.map((el) => [el.id, el]));
  const ids = new Set<string>();
  const current = order.flatMap((el) => {
    const now = byId.get(el.id);
    if (!now || ids.has(el.id)) return [];
    ids.add(el.id);
    return [now];
  });
  current.push(...doc.elements.filter((el) => !ids.has(el.id)));

  const count = current.length;
  const elements = current.map((el, k) => ({ ...el, zIndex: count - 1 - k }));
  manager.batch(() => current.forEach((el, k) => manager.reorderElement(el.id, count - 1 - k, z(el))));
  return { ...doc, elements };
}

/** Two members of a group trade their zIndex values. */
export function swapInGroup(
  doc: EditorDocument,
  groupId: string | null,
  fromId: string | null,
  toId: string | null,
  manager: Reorders,
): EditorDocument | null {
  if (!groupId || !fromId || !toId || fromId === toId) return null;
  const a = doc.elements.find((el) => el.id === fromId);
  const b = doc.elements.find((el) => el.id === toId);
  if (!a || !b) return null;
  const za = z(a);
  const zb = z(b);
  manager.batch(() => {
    manager.reorderElement(a.id, zb, za);
    manager.reorderElement(b.id, za, zb);
  });
  return {
    ...doc,
    elements: doc.elements.map((el) =>
      el.id === a.id ? { ...el, zIndex: zb } : el.id === b.id ? { ...el, zIndex: za } : el,
    ),
  };
}

/** The element joins group `groupId` as its bottom member, one below the lowest; undo takes it out again. */
export function addToGroup(doc: EditorDocument, id: string, groupId: string, manager: Reorders): EditorDocument | null {
  const el = doc.elements.find((e) => e.id === id);
  if (!el || el.groupId === groupId) return null;
  const members = doc.elements.filter((e) => e.groupId === groupId);
  const low = members.length > 0 ? Math.min(...members.map(z)) : 0;
  manager.batch(() => {
    manager.setMembership(id, groupId, el.groupId);
    manager.reorderElement(id, low - 1, z(el));
  });
  return { ...doc, elements: doc.elements.map((e) => (e === el ? { ...e, groupId, zIndex: low - 1 } : e)) };
}

/** The element leaves its group and stands just above the group's highest member; the group stays. */
export function removeFromGroup(doc: EditorDocument, id: string, manager: Reorders): EditorDocument | null {
  const el = doc.elements.find((e) => e.id === id);
  const groupId = el?.groupId;
  if (!el || !groupId) return null;
  const high = Math.max(...doc.elements.filter((e) => e.groupId === groupId).map(z));
  manager.batch(() => {
    manager.setMembership(id, undefined, groupId);
    manager.reorderElement(id, high + 1, z(el));
  });
  const moved: OverlayElement = { ...el, zIndex: high + 1 };
  delete moved.groupId;
  return { ...doc, elements: doc.elements.map((e) => (e === el ? moved : e)) };
}
