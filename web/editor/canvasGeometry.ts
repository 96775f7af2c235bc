import type { OverlayElement } from "./overlayTypes";
import { finite } from "./resizeGeometry";

export interface ContainFit {
  x: number;
  y: number;
  width: number;
  height: number;
  imgLeft: number;
  imgTop: number;
  fullDisplayW: number;
  fullDisplayH: number;
}

/** Where a picture shown whole ("contain") sits inside its box, crops counted in picture pixels. */
export function imageContainFit(el: OverlayElement): ContainFit | null {
  if (el.type !== "image" || !el.src) return null;
  if (el.objectFit !== undefined && el.objectFit !== "contain") return null;
  const nw = el.naturalWidth;
  const nh = el.naturalHeight;
  if (!nw || !nh) return null;
  const cropLeft = el.cropLeft ?? 0;
  const cropRight = el.cropRight ?? 0;
  const cropTop = el.cropTop ?? 0;
  const cropBottom = el.cropBottom ?? 0;
  const vw = Math.max(1, nw - cropLeft - cropRight);
  const vh = Math.max(1, nh - cropTop - cropBottom);
  const r = vw / vh;
  const b = el.width / el.height;
  let w: number, h: number, x: number, y: number;
  if (r > b) {
    w = el.width;
    h = el.width / r;
    x = 0;
    y = (el.height - h) / 2;
  } else {
    h = el.height;
    w = el.height * r;
    x = (el.width - w) / 2;
    y = 0;
  }
  const s = w / vw;
  return { x, y, width: w, height: h, imgLeft: -cropLeft * s, imgTop: -cropTop * s, fullDisplayW: nw * s, fullDisplayH: nh * s };
}

const CURSOR_RING = ["nw-resize", "n-resize", "ne-resize", "e-resize", "se-resize", "s-resize", "sw-resize", "w-resize"];

/** The resize cursor a handle shows once its box is turned by `rotation` degrees. */
export function rotatedCursor(cursor: string, rotation: number): string {
  const i = CURSOR_RING.indexOf(cursor);
  if (i < 0) return cursor;
  const k = Math.floor(rotation / 45 + 0.5);
  return CURSOR_RING[(i + (k % 8) + 8) % 8];
}

export interface Box {
  minX: number;
  minY: number;
  width: number;
  height: number;
}

/** The unrotated box around a group's members, hidden members included; null without members. */
export function groupBounds(elements: readonly OverlayElement[], groupId: string): Box | null {
  const members = elements.filter((el) => el.groupId === groupId);
  if (members.length === 0) return null;
  // Stored members may lack a number or hold null: read as 0, so the box (and a group resize from it) stays finite.
  const boxes = members.map((m) => ({ x: finite(m.x), y: finite(m.y), width: finite(m.width), height: finite(m.height) }));
  const minX = Math.min(...boxes.map((m) => m.x));
  const minY = Math.min(...boxes.map((m) => m.y));
  const maxX = Math.max(...boxes.map((m) => m.x + m.width));
  const maxY = Math.max(...boxes.map((m) => m.y + m.height));
  return { minX, minY, width: maxX - minX, height: maxY - minY };
}

/** The text of the drag label: "X: 1 · Y: 2 · W: 3 · H: 4" with a no-break space. */
export function positionLabelText(t: { x: number; y: number; w: number; h: number }): string {
  return [`X: ${t.x}`, `Y: ${t.y}`, `W: ${t.w}`, `H: ${t.h}`].join(" \u00a0 ");
}
