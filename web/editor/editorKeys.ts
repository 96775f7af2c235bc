import { isLockedGroupMember } from "./overlayModel";
import type { ElementGroup, OverlayElement } from "./overlayTypes";
import type { Selection } from "./selection";

export type KeyCommand = { kind: "nudge"; dx: number; dy: number } | { kind: "undo" } | { kind: "redo" };

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  /** Another control has already handled the key (a slider, a menu). */
  defaultPrevented?: boolean;
  target: EventTarget | null;
}

/** Fields where keys belong to the field: its own undo, the caret, the value. */
export function isTextEntry(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const el = target as HTMLElement;
  const tag = el.tagName.toLowerCase();
  if (tag === "input" || tag === "textarea" || tag === "select") return true;
  if (el.isContentEditable) return true;
  // The in-place editor is "plaintext-only"; every value but "false" makes a block editable.
  const editable = el.getAttribute("contenteditable");
  return editable !== null && editable.toLowerCase() !== "false";
}

/** Inside a dialog over the editor: its keys work the dialog, never the document behind it. */
export function inDialog(target: EventTarget | null): boolean {
  const el = target as Element | null;
  return typeof el?.closest === "function" && el.closest('[role="dialog"], [role="alertdialog"]') !== null;
}

const ARROWS: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

/**
 * What a key press means to the editor, or null when it is not the editor's.
 * Only Ctrl counts for undo and redo (Meta does not), letters in either case.
 */
export function keyCommand(e: KeyLike): KeyCommand | null {
  if (e.defaultPrevented || isTextEntry(e.target) || inDialog(e.target)) return null;
  const arrow = ARROWS[e.key];
  if (arrow) {
    const step = e.shiftKey ? 10 : 1;
    return { kind: "nudge", dx: arrow[0] * step, dy: arrow[1] * step };
  }
  if (!e.ctrlKey) return null;
  const letter = e.key.toLowerCase();
  if (letter === "z") return e.shiftKey ? { kind: "redo" } : { kind: "undo" };
  if (letter === "y") return { kind: "redo" };
  return null;
}

/**
 * The elements an arrow key moves: the primary (with every member of its group when
 * that group is locked), else every member of the selected group; none otherwise.
 */
export function nudgeTargets(elements: readonly OverlayElement[], groups: readonly ElementGroup[], sel: Selection): string[] {
  const primary = sel.selectedElement ? elements.find((el) => el.id === sel.selectedElement) : undefined;
  if (primary) {
    if (isLockedGroupMember(primary, groups)) return elements.filter((el) => el.groupId === primary.groupId).map((el) => el.id);
    return [primary.id];
  }
  if (sel.selectedGroup) return elements.filter((el) => el.groupId === sel.selectedGroup).map((el) => el.id);
  return [];
}
