import type { GroupTransformState } from "./OverlayCommandManager";
import type { ElementGroup, OverlayElement } from "./overlayTypes";
import { boxAxes, factor, finite, handleSigns, resizeAnchor, rotationFromPointer, type Point, type Rect } from "./resizeGeometry";
import type { HandleKey } from "./canvasTypes";

/** The fields of a member that scale with its group; copied when a group gesture starts. */
export const GROUP_SCALED = [
  "borderRadius",
  "borderRadiusTL",
  "borderRadiusTR",
  "borderRadiusBR",
  "borderRadiusBL",
  "shadowBlur",
  "shadowSpread",
  "shadowOffsetX",
  "shadowOffsetY",
  "borderWidth",
  "textStrokeWidth",
  "cropTop",
  "cropBottom",
  "cropLeft",
  "cropRight",
  "padding",
  "fontSize",
] as const;

export type MemberCopy = Pick<OverlayElement, "id" | "x" | "y" | "width" | "height" | "rotation" | (typeof GROUP_SCALED)[number]>;

/** A member as it was when the gesture started: its box and the fields that scale (absent stay absent). */
export function copyMember(el: OverlayElement): MemberCopy {
  const copy: MemberCopy = {
    id: el.id,
    x: finite(el.x),
    y: finite(el.y),
    width: finite(el.width),
    height: finite(el.height),
    rotation: finite(el.rotation),
  };
  for (const f of GROUP_SCALED) if (typeof el[f] === "number" && Number.isFinite(el[f])) copy[f] = el[f];
  return copy;
}

/** What a group resize changes in each member, and what a turn changes. */
export const RESIZED_FIELDS = ["x", "y", "width", "height", ...GROUP_SCALED] as const;
export const TURNED_FIELDS = ["x", "y", "rotation"] as const;

const pick = (record: object, fields: readonly string[]) =>
  Object.fromEntries(fields.map((f) => [f, (record as Record<string, unknown>)[f]]));

/**
 * The fields of a group and of its members (those of `memberIds` the document still holds)
 * that a group gesture changes, as they stand: taken when it starts and when it ends, so
 * that undo and redo give back exactly those two states.
 */
export function groupTransformState(
  elements: readonly OverlayElement[],
  group: ElementGroup | undefined,
  memberIds: readonly string[],
  fields: readonly string[],
  groupFields: readonly string[],
): GroupTransformState {
  const ids = new Set(memberIds);
  return {
    group: group ? pick(group, groupFields) : {},
    members: elements.filter((el) => ids.has(el.id)).map((el) => ({ id: el.id, fields: pick(el, fields) })),
  };
}

/** The part of `before` and `after` that differs, for the members both hold; null when nothing does. */
export function groupTransformChange(before: GroupTransformState, after: GroupTransformState): { before: GroupTransformState; after: GroupTransformState } | null {
  const same = (a: Record<string, unknown>, b: Record<string, unknown>) => Object.keys(a).every((k) => Object.is(a[k], b[k]));
  const was = new Map(before.members.map((m) => [m.id, m.fields]));
  const members = after.members.filter((m) => was.has(m.id) && !same(was.get(m.id)!, m.fields));
  const groupChanged = !same(before.group, after.group);
  if (members.length === 0 && !groupChanged) return null;
  const ids = new Set(members.map((m) => m.id));
  return {
    before: { group: groupChanged ? before.group : {}, members: before.members.filter((m) => ids.has(m.id)) },
    after: { group: groupChanged ? after.group : {}, members },
  };
}

const MIN_SIZE = 10;
const atLeast = (v: number) => Math.max(MIN_SIZE, v);

export interface GroupResizeInput {
  handle: HandleKey;
  pointer: Point;
  mouseStart: Point;
  /** The group box when the handle was pressed. */
  box: Rect;
  /** The group's rotation in degrees. */
  rotation: number;
  locked: boolean;
  members: readonly MemberCopy[];
}

/** The new size of the group box, before the locked group's single factor. */
function groupSize({ handle, pointer, mouseStart, box, rotation }: GroupResizeInput): { w: number; h: number; left: number; top: number } {
  const { su, sv } = handleSigns(handle);
  if (rotation) {
    const anchor = resizeAnchor(box, rotation, handle);
    const { u, v } = boxAxes(rotation);
    const a = (pointer.x - anchor.x) * u.x + (pointer.y - anchor.y) * u.y;
    const b = (pointer.x - anchor.x) * v.x + (pointer.y - anchor.y) * v.y;
    return { w: su === 0 ? box.width : atLeast(su * a), h: sv === 0 ? box.height : atLeast(sv * b), left: box.x, top: box.y };
  }
  const dx = pointer.x - mouseStart.x;
  const dy = pointer.y - mouseStart.y;
  let left = box.x;
  let top = box.y;
  let right = box.x + box.width;
  let bottom = box.y + box.height;
  if (su > 0) right += dx;
  if (su < 0) left += dx;
  if (sv > 0) bottom += dy;
  if (sv < 0) top += dy;
  return { w: atLeast(right - left), h: atLeast(bottom - top), left, top };
}

/**
 * The members of a group resized by one of its handles, scaled from their copies.
 * A locked group keeps its proportions. Members keep their own rotations.
 */
export function groupResize(input: GroupResizeInput): Array<Partial<OverlayElement> & { id: string }> {
  const { handle, box, rotation, locked, members } = input;
  const { width: W, height: H } = box;
  const size = groupSize(input);
  const { left, top } = size;
  let { w, h } = size;
  const { su, sv } = handleSigns(handle);

  if (locked) {
    const f = su === 0 ? factor(h, H) : sv === 0 ? factor(w, W) : Math.max(factor(w, W), factor(h, H));
    w = W * f;
    h = H * f;
  }
  const sx = factor(w, W);
  const sy = factor(h, H);

  let newLeft: number;
  let newTop: number;
  if (rotation) {
    const anchor = resizeAnchor(box, rotation, handle);
    const { u, v } = boxAxes(rotation);
    const cx = anchor.x + su * (w / 2) * u.x + sv * (h / 2) * v.x;
    const cy = anchor.y + su * (w / 2) * u.y + sv * (h / 2) * v.y;
    newLeft = cx - w / 2;
    newTop = cy - h / 2;
  } else {
    newLeft = locked && su < 0 ? box.x + W - w : left;
    newTop = locked && sv < 0 ? box.y + H - h : top;
  }
  const center = { x: box.x + W / 2, y: box.y + H / 2 };
  const newCenter = { x: newLeft + (W * sx) / 2, y: newTop + (H * sy) / 2 };
  const m = Math.min(sx, sy);
  const t = (rotation * Math.PI) / 180;
  const cos = Math.cos(t);
  const sin = Math.sin(t);

  return members.map((c) => {
    let x: number;
    let y: number;
    if (rotation) {
      // The member's centre into the group's own frame, scaled there, and back out about the
      // new centre. Its corner would not do: when the two sides scale differently, a corner of
      // a member turned with the group lands beside its scaled box.
      const rx = c.x + c.width / 2 - center.x;
      const ry = c.y + c.height / 2 - center.y;
      const lx = (rx * cos + ry * sin) * sx;
      const ly = (-rx * sin + ry * cos) * sy;
      x = newCenter.x + lx * cos - ly * sin - (c.width * sx) / 2;
      y = newCenter.y + lx * sin + ly * cos - (c.height * sy) / 2;
    } else {
      x = newLeft + (c.x - box.x) * sx;
      y = newTop + (c.y - box.y) * sy;
    }
    const patch: Partial<OverlayElement> & { id: string } = { id: c.id, x, y, width: c.width * sx, height: c.height * sy };
    for (const f of GROUP_SCALED) {
      const value = c[f];
      if (value !== undefined) patch[f] = value * m;
    }
    return patch;
  });
}

export interface GroupRotateInput {
  center: Point;
  pointer: Point;
  startRotation: number;
  members: readonly MemberCopy[];
}

/** The group's new rotation and its members turned about the group box's centre by the change. */
export function groupRotate({ center, pointer, startRotation, members }: GroupRotateInput): {
  rotation: number;
  members: Array<{ id: string; x: number; y: number; rotation: number }>;
} {
  const rotation = rotationFromPointer(center, pointer);
  const delta = rotation - startRotation;
  const d = (delta * Math.PI) / 180;
  const cos = Math.cos(d);
  const sin = Math.sin(d);
  return {
    rotation,
    members: members.map((c) => {
      const mx = c.x + c.width / 2 - center.x;
      const my = c.y + c.height / 2 - center.y;
      return {
        id: c.id,
        x: center.x + mx * cos - my * sin - c.width / 2,
        y: center.y + mx * sin + my * cos - c.height / 2,
        rotation: (c.rotation ?? 0) + delta,
      };
    }),
  };
}
