import { useLayoutEffect, useState, type RefObject } from "react";

export interface Size {
  width: number;
  height: number;
}

/** Half size: the largest scale an editor canvas is drawn at. */
export const MAX_CANVAS_SCALE = 0.5;
// Below this the canvas would vanish in a collapsed column.
const MIN_CANVAS_SCALE = 0.05;

/**
 * The fit rule of the editor canvases: half size, or smaller so that the whole
 * canvas fits the room it is given. An unmeasured room (no layout) keeps half size.
 */
export function fitCanvasScale(room: Size, canvas: Size, maxScale = MAX_CANVAS_SCALE): number {
  if (!(room.width > 0) || !(room.height > 0) || !(canvas.width > 0) || !(canvas.height > 0)) return maxScale;
  const fit = Math.min(room.width / canvas.width, room.height / canvas.height);
  return Math.max(MIN_CANVAS_SCALE, Math.min(maxScale, fit));
}

/** The grid step in canvas pixels: 20, or a coarser multiple while 20 would be under 8 screen pixels. */
export function gridStep(scale: number): number {
  return [20, 40, 100, 200].find((step) => step * scale >= 8) ?? 200;
}

/**
 * The scale a canvas is drawn at inside `column`, following the column's size.
 * `inset` is what the column keeps around the canvas (padding and frame border, both sides).
 */
export function useCanvasFit(column: RefObject<HTMLElement | null>, canvas: Size, inset = 0, maxScale = MAX_CANVAS_SCALE): number {
  const [room, setRoom] = useState<Size>({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const el = column.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const measure = () => setRoom({ width: el.clientWidth - inset, height: el.clientHeight - inset });
    // Measured before the first paint, so the canvas never shows at a size it does not keep.
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [column, inset]);
  return fitCanvasScale(room, canvas, maxScale);
}
