import type { RefObject } from "react";

/** Rounds to the nearest whole number, halves towards positive infinity. */
export const roundHalfUp = (v: number) => Math.floor(v + 0.5);

/** The grid snap: even pixels while the grid is shown (within 8 px), whole pixels otherwise. */
export function snapValue(value: number, showGrid: boolean, step = 2): number {
  if (!showGrid) return roundHalfUp(value);
  const n = roundHalfUp(value / step) * step;
  return Math.abs(value - n) < 8 ? n : roundHalfUp(value);
}

/** The canvas position under the pointer, in whole canvas pixels ({0, 0} without a frame). */
export function toCanvasPoint(
  e: { clientX: number; clientY: number },
  frame: RefObject<HTMLElement | null>,
): { x: number; y: number } {
  const el = frame.current;
  if (!el) return { x: 0, y: 0 };
  const rect = el.getBoundingClientRect();
  const style = getComputedStyle(el);
  const left = parseFloat(style.borderLeftWidth) || 0;
  const top = parseFloat(style.borderTopWidth) || 0;
  return {
    x: roundHalfUp((e.clientX - rect.left - left) / 0.5),
    y: roundHalfUp((e.clientY - rect.top - top) / 0.5),
  };
}
