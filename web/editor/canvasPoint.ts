import type { RefObject } from "react";

/** Rounds to the nearest whole number, halves towards positive infinity. */
export const roundHalfUp = (v: number) => Math.floor(v + 0.5);

/** The grid snap: even pixels while the grid is shown (within 8 px), whole pixels otherwise. */
export function snapValue(value: number, showGrid: boolean, step = 2): number {
  if (!showGrid) return roundHalfUp(value);
  const n = roundHalfUp(value / step) * step;
  return Math.abs(value - n) < 8 ? n : roundHalfUp(value);
}

/** The attribute through which a canvas frame states the scale it is drawn at. */
export const CANVAS_SCALE_ATTRIBUTE = "data-canvas-scale";

/** The scale a canvas frame is drawn at (half size when it states none). */
export function frameScale(frame: Element): number {
  const scale = Number(frame.getAttribute(CANVAS_SCALE_ATTRIBUTE));
  return Number.isFinite(scale) && scale > 0 ? scale : 0.5;
}

/**
 * The canvas position under the pointer, in whole canvas pixels ({0, 0} without a frame).
 * Uses the scale the frame is drawn at, so it holds however far the canvas is scaled down.
 */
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
  const scale = frameScale(el);
  return {
    x: roundHalfUp((e.clientX - rect.left - left) / scale),
    y: roundHalfUp((e.clientY - rect.top - top) / scale),
  };
}
