import { useEffect, useState, type RefObject } from "react";
import { CanvasGestures } from "./canvasGestures";
import { toCanvasPoint } from "./canvasPoint";
import type { EditorStore } from "./editorStore";
import type { OverlayCommandManager } from "./OverlayCommandManager";

/**
 * The canvas gestures of one editor page, with their window listeners: a gesture
 * goes on when the pointer leaves the canvas and ends at the next release anywhere.
 */
export function useCanvasGestures(store: EditorStore, manager: OverlayCommandManager, frame: RefObject<HTMLElement | null>): CanvasGestures {
  const [gestures] = useState(() => new CanvasGestures({ store, manager, pointOf: (e) => toCanvasPoint(e, frame) }));
  useEffect(() => {
    window.addEventListener("mousemove", gestures.onMouseMove);
    window.addEventListener("mouseup", gestures.onMouseUp);
    return () => {
      window.removeEventListener("mousemove", gestures.onMouseMove);
      window.removeEventListener("mouseup", gestures.onMouseUp);
    };
  }, [gestures]);
  return gestures;
}
