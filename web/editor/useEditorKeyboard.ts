import { useEffect } from "react";
import { nudge } from "./editorActions";
import { keyCommand, nudgeTargets } from "./editorKeys";
import { edit, selectionOf, type EditorStore } from "./editorStore";
import type { EditorCommand, OverlayCommandManager } from "./OverlayCommandManager";

/**
 * The editor's keys on the window: arrows nudge the selection, Ctrl+Z undoes,
 * Ctrl+Shift+Z and Ctrl+Y redo. Keys typed into fields stay the field's. While a
 * canvas gesture runs (`gestureRunning`) they do nothing: the gesture's element stays
 * where the pointer has it, and its release records the one step.
 */
export function useEditorKeyboard(
  store: EditorStore,
  manager: OverlayCommandManager,
  apply: (command: EditorCommand) => void,
  gestureRunning: () => boolean,
): void {
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const command = keyCommand(e);
      if (!command) return;
      const s = store.getState();
      if (!s.ready) return;
      if (command.kind === "nudge") {
        const ids = nudgeTargets(s.elements, s.groups, selectionOf(s));
        if (ids.length === 0) return;
        e.preventDefault();
        if (!gestureRunning()) edit(store, (doc) => nudge(doc, ids, command.dx, command.dy, manager));
        return;
      }
      e.preventDefault();
      if (gestureRunning()) return;
      const result = command.kind === "undo" ? manager.undo() : manager.redo();
      if (result) apply(result);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [store, manager, apply, gestureRunning]);
}
