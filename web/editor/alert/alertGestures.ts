import type { OverlayElement } from "../overlayTypes";
import { finite } from "../resizeGeometry";
import { angleFrom, dragTo, resizeAlert, rotateAlert, type ContainFitRect, type Handle, type Point, type ResizeStart, type RotationStart } from "./alertGeometry";

/**
 * The canvas point under the pointer: its offset from the box's corner on screen, in whole
 * canvas pixels (a box drawn smaller, or centred on a half pixel, keeps layouts whole).
 */
export function canvasPointOf(corner: { left: number; top: number } | undefined, scale: number, client: Point): Point {
  if (!corner) return { x: 0, y: 0 };
  const s = Number.isFinite(scale) && scale > 0 ? scale : 1;
  return { x: finite(Math.round((client.x - corner.left) / s)), y: finite(Math.round((client.y - corner.top) / s)) };
}

/** Where an element added from the right-click menu goes: up and left of the menu's point, never past the canvas's corner. */
export function menuAddPosition(menu: Point): Point {
  return { x: Math.max(0, finite(menu.x) - 75), y: Math.max(0, finite(menu.y) - 50) };
}

/** The gesture a mouse-down started; at most one runs at a time. */
export type Interaction =
  | { kind: "drag"; id: string; offsetX: number; offsetY: number }
  | { kind: "resize"; id: string; start: ResizeStart; keepRatio: boolean }
  | { kind: "rotate"; id: string; start: RotationStart };

export interface CanvasSelection {
  selectedElement: string | null;
  selectedElements: string[];
}

export interface ElementPress {
  id: string;
  /** The resize handle pressed; none for the element's box. */
  handle?: Handle;
  /** The pointer's canvas point. */
  point: Point;
  /** Ctrl or Meta held. */
  toggle: boolean;
  /** The mouse button: 0 is the main one. */
  button: number;
}

/**
 * A mouse-down on an element's box or handle: the selection it leaves, and the gesture it
 * starts. Ctrl or Meta toggles the element in the multi-selection and starts nothing. Only
 * the main button starts a gesture (a right click opens the menu).
 */
export function pressElement(
  elements: readonly OverlayElement[],
  sel: CanvasSelection,
  press: ElementPress,
): { selection: CanvasSelection; interaction: Interaction | null } {
  const { id } = press;
  if (press.toggle) {
    const has = sel.selectedElements.includes(id);
    return {
      selection: {
        selectedElement: sel.selectedElement ?? id,
        selectedElements: has ? sel.selectedElements.filter((x) => x !== id) : [...sel.selectedElements, id],
      },
      interaction: null,
    };
  }
  const selection = sel.selectedElements.includes(id) ? sel : { selectedElement: id, selectedElements: [] };
  const el = elements.find((x) => x.id === id);
  if (!el || press.button !== 0) return { selection, interaction: null };
  // A stored element may lack a number or hold null: it counts as 0, so nothing it is moved to is NaN.
  const x = finite(el.x);
  const y = finite(el.y);
  const interaction: Interaction = press.handle
    ? {
        kind: "resize",
        id,
        keepRatio: el.type === "image" && el.lockRatio === true,
        start: { handle: press.handle, startX: x, startY: y, startW: finite(el.width), startH: finite(el.height), mouseX: press.point.x, mouseY: press.point.y },
      }
    : { kind: "drag", id, offsetX: press.point.x - x, offsetY: press.point.y - y };
  return { selection, interaction };
}

/**
 * A mouse-down on the rotation knob: the element's centre on screen (the canvas box's corner
 * on screen plus the centre's canvas position at the drawn scale) and the pointer's angle from it.
 */
export function pressRotate(el: OverlayElement, canvasCorner: Point, scale: number, pointer: Point): Interaction {
  const s = Number.isFinite(scale) && scale > 0 ? scale : 1;
  const centerX = canvasCorner.x + (finite(el.x) + finite(el.width) / 2) * s;
  const centerY = canvasCorner.y + (finite(el.y) + finite(el.height) / 2) * s;
  const start = { startRotation: finite(el.rotation), startAngle: angleFrom(centerX, centerY, pointer), centerX, centerY };
  return { kind: "rotate", id: el.id, start };
}

/** Only finite numbers are written: a NaN would be saved as null. */
function finiteOnly(changes: Partial<OverlayElement>): Partial<OverlayElement> {
  return Object.fromEntries(Object.entries(changes).filter(([, v]) => typeof v !== "number" || Number.isFinite(v))) as Partial<OverlayElement>;
}

/** What a pointer move does to the element of the running gesture: `point` on the canvas, `screen` on screen. */
export function moveInteraction(it: Interaction, point: Point, screen: Point): { id: string; changes: Partial<OverlayElement> } {
  let changes: Partial<OverlayElement>;
  if (it.kind === "drag") changes = dragTo(it, point);
  else if (it.kind === "resize") changes = resizeAlert(it.start, point, it.keepRatio);
  else changes = { rotation: rotateAlert(it.start, screen) };
  return { id: it.id, changes: finiteOnly(changes) };
}

/** Where an element's frame and handles go: the visible part of a contain-fit picture that is not turned, else its box. */
export function frameBox(el: OverlayElement, fit: ContainFitRect | null) {
  const x = finite(el.x);
  const y = finite(el.y);
  if (fit && !el.rotation) return { x: x + fit.visibleX, y: y + fit.visibleY, width: fit.visibleW, height: fit.visibleH, rotation: 0 };
  return { x, y, width: finite(el.width), height: finite(el.height), rotation: finite(el.rotation) };
}
