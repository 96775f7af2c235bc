import { inDialog, isTextEntry } from "../editorKeys";

export interface AlertKeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  defaultPrevented?: boolean;
  target: EventTarget | null;
}

/**
 * What a key press means to the alert editor: Ctrl or Meta with "z" undoes, with "y" redoes
 * (an upper-case key, with Shift held, does neither). Inside a text field the keys are the
 * field's own, so that undoing typing never undoes the layout behind it.
 */
export function alertKeyCommand(e: AlertKeyLike): "undo" | "redo" | null {
  if (e.defaultPrevented || isTextEntry(e.target) || inDialog(e.target)) return null;
  if (!(e.ctrlKey || e.metaKey)) return null;
  if (e.key === "z") return "undo";
  if (e.key === "y") return "redo";
  return null;
}
