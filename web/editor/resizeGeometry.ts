import { roundHalfUp } from "./canvasPoint";
import { fitsWhole } from "./containFit";
import type { OverlayElement } from "./overlayTypes";
import type { HandleKey } from "./canvasTypes";

export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const MIN_SIZE = 10;
const atLeast = (v: number) => Math.max(MIN_SIZE, v);

/** A number read from a record that may hold anything (stored data): finite, else the fallback. */
export function finite(v: unknown, fallback = 0): number {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

/** The box's axes turned by `rotation` degrees: u along its width, v along its height. */
export function boxAxes(rotation: number): { u: Point; v: Point } {
  const t = (rotation * Math.PI) / 180;
  return { u: { x: Math.cos(t), y: Math.sin(t) }, v: { x: -Math.sin(t), y: Math.cos(t) } };
}

/** +1, −1 or 0: which way the handle moves its box along u (east) and v (south). */
export function handleSigns(handle: HandleKey): { su: number; sv: number } {
  return {
    su: handle.includes("e") ? 1 : handle.includes("w") ? -1 : 0,
    sv: handle.includes("s") ? 1 : handle.includes("n") ? -1 : 0,
  };
}

/** The point of a (possibly rotated) box that stays in place while `handle` is dragged. */
export function resizeAnchor(box: Rect, rotation: number, handle: HandleKey): Point {
  const { u, v } = boxAxes(rotation);
  const { su, sv } = handleSigns(handle);
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  // Opposite the handle: back along u by the handle's east/west sign, along v by its south/north sign.
  const hw = (-su * box.width) / 2;
  const hh = (-sv * box.height) / 2;
  return { x: cx + hw * u.x + hh * v.x, y: cy + hw * u.y + hh * v.y };
}

/** The pointer's offset from the anchor along the box's axes. */
function alongAxes(p: Point, anchor: Point, rotation: number): { a: number; b: number } {
  const { u, v } = boxAxes(rotation);
  const dx = p.x - anchor.x;
  const dy = p.y - anchor.y;
  return { a: dx * u.x + dy * u.y, b: dx * v.x + dy * v.y };
}

/** The box whose size is (w, h) with its anchor where it was (rotated frame). */
function placeFromAnchor(anchor: Point, rotation: number, handle: HandleKey, w: number, h: number): Point {
  const { u, v } = boxAxes(rotation);
  const { su, sv } = handleSigns(handle);
  const cx = anchor.x + su * (w / 2) * u.x + sv * (h / 2) * v.x;
  const cy = anchor.y + su * (w / 2) * u.y + sv * (h / 2) * v.y;
  return { x: cx - w / 2, y: cy - h / 2 };
}

/** Size along the axes the handle drags, free: the pointer's signed offset from the anchor. */
function freeRotatedSize(handle: HandleKey, a: number, b: number, W: number, H: number): { w: number; h: number } {
  const { su, sv } = handleSigns(handle);
  return { w: su === 0 ? W : atLeast(su * a), h: sv === 0 ? H : atLeast(sv * b) };
}

export interface ResizeInput {
  /** The element's box when the handle was pressed. */
  start: Rect;
  handle: HandleKey;
  pointer: Point;
  mouseStart: Point;
  /** The element's rotation in degrees. */
  rotation: number;
  keepRatio: boolean;
  snap: (v: number) => number;
}

/**
 * The box of an element resized by one of its handles. Unrotated boxes follow
 * the grid snap; rotated ones resize in their own frame about the fixed anchor.
 * Sizes stay at least 10; a box of zero width or height resizes freely.
 */
export function resizeBox({ start, handle, pointer, mouseStart, rotation, keepRatio, snap }: ResizeInput): Rect {
  const { x: X, y: Y, width: W, height: H } = start;
  // A zero side has no ratio to keep.
  const R = keepRatio && W > 0 && H > 0 ? W / H : null;
  const box = rotation ? rotatedResize(start, handle, pointer, rotation, R) : unrotatedResize(start, handle, pointer, mouseStart, R, snap);
  // Last guard: whatever the stored numbers were, nothing non-finite leaves here.
  return {
    x: finite(box.x, X),
    y: finite(box.y, Y),
    width: finite(box.width, atLeast(W)),
    height: finite(box.height, atLeast(H)),
  };
}

function rotatedResize(start: Rect, handle: HandleKey, p: Point, rotation: number, R: number | null): Rect {
  const { width: W, height: H } = start;
  const anchor = resizeAnchor(start, rotation, handle);
  const { a, b } = alongAxes(p, anchor, rotation);
  let { w, h } = freeRotatedSize(handle, a, b, W, H);
  if (R !== null) {
    if (handle.length === 2) {
      const k = Math.max(Math.abs(a) / W, Math.abs(b) / H);
      w = atLeast(W * k);
      h = atLeast(w / R);
    } else if (handle === "n" || handle === "s") {
      w = atLeast(h * R);
    } else {
      h = atLeast(w / R);
    }
  }
  return { ...placeFromAnchor(anchor, rotation, handle, w, h), width: w, height: h };
}

function unrotatedResize(start: Rect, handle: HandleKey, p: Point, mouseStart: Point, R: number | null, snap: (v: number) => number): Rect {
  const { x: X, y: Y, width: W, height: H } = start;
  const dx = p.x - mouseStart.x;
  const dy = p.y - mouseStart.y;
  const size = (v: number) => atLeast(snap(v));
  const { su, sv } = handleSigns(handle);
  // The size the pointer asks for along each dragged axis.
  const wantW = W + su * dx;
  const wantH = H + sv * dy;

  if (R === null) {
    const width = su === 0 ? W : size(wantW);
    const height = sv === 0 ? H : size(wantH);
    // A left or top handle moves the edge with the pointer, also once the size stopped at 10.
    return { x: su < 0 ? snap(X + dx) : X, y: sv < 0 ? snap(Y + dy) : Y, width, height };
  }

  let width: number;
  let height: number;
  if (su !== 0 && sv !== 0) {
    if (Math.abs(dx) >= Math.abs(dy)) {
      width = size(wantW);
      height = size(width / R);
    } else {
      height = size(wantH);
      width = size(height * R);
    }
  } else if (sv !== 0) {
    height = size(wantH);
    width = size(height * R);
  } else {
    width = size(wantW);
    height = size(width / R);
  }
  // Corners keep the opposite corner; edges keep the opposite edge, centred across.
  const x = su < 0 ? snap(X + W - width) : su === 0 ? snap(X + (W - width) / 2) : X;
  const y = sv < 0 ? snap(Y + H - height) : sv === 0 ? snap(Y + (H - height) / 2) : Y;
  return { x, y, width, height };
}

/** Whether resizing keeps the element's ratio: asked for, or a picture shown whole. */
export function holdsRatio(el: OverlayElement): boolean {
  return el.lockRatio === true || (el.type === "image" && fitsWhole(el));
}

export const SCALED_SHADOW = ["shadowBlur", "shadowSpread", "shadowOffsetX", "shadowOffsetY"] as const;
export const SCALED_BY_LEAST = [
  "fontSize",
  "borderRadius",
  "borderRadiusTL",
  "borderRadiusTR",
  "borderRadiusBR",
  "borderRadiusBL",
  "borderWidth",
  "textStrokeWidth",
  "cropTop",
  "cropBottom",
  "cropLeft",
  "cropRight",
  "padding",
] as const;

type ScaledField = (typeof SCALED_SHADOW)[number] | (typeof SCALED_BY_LEAST)[number];
export type ScaledStart = Record<ScaledField, number>;

/** The start values of the fields that scale with a resized box (absent counts as 0). */
export function scaledStart(el: OverlayElement): ScaledStart {
  const out = {} as ScaledStart;
  for (const f of [...SCALED_SHADOW, ...SCALED_BY_LEAST]) out[f] = finite(el[f]);
  return out;
}

/** A factor from a start size to a new one; a zero start scales nothing. */
export const factor = (now: number, start: number) => (start > 0 && Number.isFinite(now / start) ? now / start : 1);

/**
 * The fields that change when a box goes from `start` to `box`: the shadow by the
 * mean factor (when it has any extent), the rest by the lesser factor (when above 0).
 */
export function scaleWithBox(start: ScaledStart, from: Rect, box: Rect): Partial<OverlayElement> {
  const sx = factor(box.width, from.width);
  const sy = factor(box.height, from.height);
  const mean = (sx + sy) / 2;
  const least = Math.min(sx, sy);
  const out: Partial<Record<ScaledField, number>> = {};
  const shadowed = start.shadowBlur > 0 || start.shadowSpread > 0 || start.shadowOffsetX !== 0 || start.shadowOffsetY !== 0;
  if (shadowed) for (const f of SCALED_SHADOW) out[f] = start[f] * mean;
  for (const f of SCALED_BY_LEAST) if (start[f] > 0) out[f] = start[f] * least;
  return out;
}

/** The knob's angle: 0 with the pointer straight above the centre, 90 to its right (−90 to 270). */
export function rotationFromPointer(center: Point, p: Point): number {
  const angle = (Math.atan2(p.y - center.y, p.x - center.x) * 180) / Math.PI;
  return roundHalfUp(angle + 90);
}
