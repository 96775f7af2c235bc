import type { OverlayElement } from "./overlayTypes";
import { containFit, type ContainFit } from "./containFit";
import { finite } from "./resizeGeometry";

/** The overlay canvas's name for the shared contain fit. */
export function imageContainFit(el: OverlayElement): ContainFit | null {
  return containFit(el);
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

/**
 * The unrotated box of a group, hidden members included; null without members. The box
 * is turned by `rotation` (the group's) about its centre when drawn, so it is measured in
 * the group's own frame: each member's box (its own turn left out) with its centre turned
 * back by the group's rotation. Measured on the members as they stand, a turned group's
 * outline would be turned twice.
 */
export function groupBounds(elements: readonly OverlayElement[], groupId: string, rotation = 0): Box | null {
  const members = elements.filter((el) => el.groupId === groupId);
  if (members.length === 0) return null;
  // Stored members may lack a number or hold null: read as 0, so the box (and a group resize from it) stays finite.
  const boxes = members.map((m) => ({ x: finite(m.x), y: finite(m.y), width: finite(m.width), height: finite(m.height) }));
  const t = (finite(rotation) * Math.PI) / 180;
  const cos = Math.cos(t);
  const sin = Math.sin(t);
  // Any pivot serves; the members' mean centre keeps the numbers small.
  const px = boxes.reduce((sum, b) => sum + b.x + b.width / 2, 0) / boxes.length;
  const py = boxes.reduce((sum, b) => sum + b.y + b.height / 2, 0) / boxes.length;
  const framed = boxes.map((b) => {
    const dx = b.x + b.width / 2 - px;
    const dy = b.y + b.height / 2 - py;
    const cx = px + dx * cos + dy * sin;
    const cy = py - dx * sin + dy * cos;
    return { x: cx - b.width / 2, y: cy - b.height / 2, width: b.width, height: b.height };
  });
  const minX = Math.min(...framed.map((m) => m.x));
  const minY = Math.min(...framed.map((m) => m.y));
  const width = Math.max(...framed.map((m) => m.x + m.width)) - minX;
  const height = Math.max(...framed.map((m) => m.y + m.height)) - minY;
  if (t === 0) return { minX, minY, width, height };
  // The frame's centre back on the canvas.
  const fx = minX + width / 2 - px;
  const fy = minY + height / 2 - py;
  const cx = px + fx * cos - fy * sin;
  const cy = py + fx * sin + fy * cos;
  return { minX: cx - width / 2, minY: cy - height / 2, width, height };
}

/** The text of the drag label: "X: 1 · Y: 2 · W: 3 · H: 4" with a no-break space. */
export function positionLabelText(t: { x: number; y: number; w: number; h: number }): string {
  return [`X: ${t.x}`, `Y: ${t.y}`, `W: ${t.w}`, `H: ${t.h}`].join(" \u00a0 ");
}
