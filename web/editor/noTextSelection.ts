import { useEffect, type RefObject } from "react";

/**
 * No text selection starts inside the canvas: a press on it starts a gesture. The
 * kit's class is not enough in WebKit, which starts the selection in the nearest
 * ancestor that may be selected and drags it across the panels. Text being edited
 * in place keeps its own selection.
 */
export function useNoTextSelection(ref: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const area = ref.current;
    if (!area) return;
    const refuse = (e: Event) => {
      const node = e.target instanceof Node ? e.target : null;
      const el = node instanceof Element ? node : node?.parentElement;
      if (!(el instanceof HTMLElement && el.isContentEditable)) e.preventDefault();
    };
    area.addEventListener("selectstart", refuse);
    return () => area.removeEventListener("selectstart", refuse);
  }, [ref]);
}
