import type { HandleKey } from "../canvasTypes";
import { containFit } from "../containFit";
import type { OverlayElement } from "../overlayTypes";

export interface Point {
  x: number;
  y: number;
}

export const MIN_ALERT_SIZE = 20;

/** The alert canvas's handles are the overlay canvas's eight. */
export type Handle = HandleKey;

export interface DragStart {
  offsetX: number;
  offsetY: number;
}

/** A dragged element's new position: held at 0 on the left and top, free beyond the right and bottom. */
export function dragTo(drag: DragStart, point: Point): Point {
  return { x: Math.max(0, point.x - drag.offsetX), y: Math.max(0, point.y - drag.offsetY) };
}

export interface ResizeStart {
  handle: Handle;
  startX: number;
  startY: number;
  startW: number;
  startH: number;
  mouseX: number;
  mouseY: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The box while a handle is dragged to `point`. The edges in the handle's name are
 * applied in the order e, s, w, n, each on what the previous left; with `keepRatio`
 * each step also sets the other side from the starting ratio.
 */
export function resizeAlert(r: ResizeStart, point: Point, keepRatio: boolean): Rect {
  const dx = point.x - r.mouseX;
  const dy = point.y - r.mouseY;
  // A box that starts with no width or height has no ratio to keep.
  const ratio = keepRatio && r.startW > 0 && r.startH > 0;
  let { startX: x, startY: y, startW: width, startH: height } = r;
  if (r.handle.includes("e")) {
    width = Math.max(MIN_ALERT_SIZE, r.startW + dx);
    if (ratio) height = (width * r.startH) / r.startW;
  }
  if (r.handle.includes("s")) {
    height = Math.max(MIN_ALERT_SIZE, r.startH + dy);
    if (ratio) width = (height * r.startW) / r.startH;
  }
  if (r.handle.includes("w")) {
    width = Math.max(MIN_ALERT_SIZE, r.startW - dx);
    x = r.startX + r.startW - width;
    if (ratio) {
      height = (width * r.startH) / r.startW;
      y = r.startY + r.startH - height;
    }
  }
  if (r.handle.includes("n")) {
    height = Math.max(MIN_ALERT_SIZE, r.startH - dy);
    y = r.startY + r.startH - height;
    if (ratio) {
      width = (height * r.startW) / r.startH;
      x = r.startX + r.startW - width;
    }
  }
  return { x, y, width, height };
}

export interface RotationStart {
  startRotation: number;
  /** Radians, from the centre to the pointer when the rotation started. */
  startAngle: number;
  centerX: number;
  centerY: number;
}

export function angleFrom(centerX: number, centerY: number, point: Point): number {
  return Math.atan2(point.y - centerY, point.x - centerX);
}

/** The rotation in degrees while the knob is at `point` (screen), unrounded and not wrapped. */
export function rotateAlert(r: RotationStart, point: Point): number {
  return r.startRotation + ((angleFrom(r.centerX, r.centerY, point) - r.startAngle) * 180) / Math.PI;
}

export interface ContainFitRect {
  visibleX: number;
  visibleY: number;
  visibleW: number;
  visibleH: number;
  imgLeft: number;
  imgTop: number;
  fullDisplayW: number;
  fullDisplayH: number;
}

/** The alert canvas's form of the shared contain fit. */
export function containFitRect(el: OverlayElement): ContainFitRect | null {
  const fit = containFit(el);
  if (!fit) return null;
  const { x, y, width, height, ...picture } = fit;
  return { visibleX: x, visibleY: y, visibleW: width, visibleH: height, ...picture };
}
