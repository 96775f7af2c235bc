import { snapValue } from "./canvasPoint";
import { HIDDEN_MENU, HIDDEN_TOOLTIP, type HandleKey } from "./canvasTypes";
import { changeDoc, select, selectionOf, type EditorStore } from "./editorStore";
import {
  copyMember,
  groupResize,
  groupRotate,
  groupTransformChange,
  groupTransformState,
  RESIZED_FIELDS,
  TURNED_FIELDS,
  type MemberCopy,
} from "./groupTransform";
import type { GroupTransformState, OverlayCommandManager } from "./OverlayCommandManager";
import { groupOf } from "./overlayModel";
import type { OverlayElement } from "./overlayTypes";
import {
  finite,
  holdsRatio,
  resizeBox,
  rotationFromPointer,
  scaledStart,
  scaleWithBox,
  type Point,
  type Rect,
  type ScaledStart,
} from "./resizeGeometry";
import { selectOnCanvas } from "./selection";

/** What the gestures read of a mouse event (React's or the window's). */
export interface PointerLike {
  clientX: number;
  clientY: number;
  ctrlKey?: boolean;
  metaKey?: boolean;
  target?: EventTarget | null;
  currentTarget?: EventTarget | null;
  stopPropagation?: () => void;
  preventDefault?: () => void;
}

export interface GestureDeps {
  store: EditorStore;
  manager: OverlayCommandManager;
  /** The canvas point under the pointer, at the scale the canvas is drawn at. */
  pointOf: (e: PointerLike) => Point;
  now?: () => number;
}

interface Drag {
  elementId: string;
  start: Point;
  mouseStart: Point;
  /** Every member of the locked group being dragged with its start; empty for a single element. */
  groupMembers: Array<{ id: string; start: Point }>;
  grid: boolean;
}

interface Resize {
  elementId: string;
  handle: HandleKey;
  start: Rect;
  mouseStart: Point;
  scaled: ScaledStart;
  grid: boolean;
}

interface Rotation {
  elementId: string;
  startRotation: number;
  center: Point;
}

interface GroupResize {
  groupId: string;
  handle: HandleKey;
  mouseStart: Point;
  box: Rect;
  members: MemberCopy[];
  /** What the resize may change, as it was at the press: its undo gives this back. */
  before: GroupTransformState;
}

interface GroupRotation {
  groupId: string;
  startRotation: number;
  center: Point;
  members: MemberCopy[];
  before: GroupTransformState;
}

// The whole overlay goes live at most this often while a group is resized.
const GROUP_UPDATE_INTERVAL_MS = 100;

const boxOf = (el: OverlayElement): Rect => ({ x: finite(el.x), y: finite(el.y), width: finite(el.width), height: finite(el.height) });

/**
 * The canvas's pointer gestures for one editor page: selection by clicking, drag,
 * resize, rotate, group resize and group rotate, with their live and recorded
 * commands. Gesture state lives in plain fields, never in React state: the window
 * listeners read it at once, and a pointer move redraws only the document.
 */
export class CanvasGestures {
  private drag: Drag | null = null;
  private resize: Resize | null = null;
  private rotation: Rotation | null = null;
  private groupResizing: GroupResize | null = null;
  private groupRotation: GroupRotation | null = null;
  private lastPosition = new Map<string, Point>();
  private lastBox = new Map<string, Rect>();
  private lastRotation = new Map<string, number>();
  private lastGroupUpdate = 0;
  private readonly now: () => number;

  constructor(private readonly deps: GestureDeps) {
    this.now = deps.now ?? Date.now;
  }

  private get state() {
    return this.deps.store.getState();
  }

  private find(id: string): OverlayElement | undefined {
    return this.state.elements.find((el) => el.id === id);
  }

  /**
   * A press on the canvas is at work until the button goes up. Keys that change the
   * document (undo, redo, arrows) wait meanwhile: taken now, they would pull the element
   * from under the pointer, and the release would record a step on top of theirs.
   */
  gestureRunning = (): boolean =>
    this.drag !== null || this.resize !== null || this.rotation !== null || this.groupResizing !== null || this.groupRotation !== null;

  /** The state a group gesture changes, for the group's members as they are now. */
  private groupState(groupId: string, memberIds: readonly string[], turned: boolean): GroupTransformState {
    const s = this.state;
    const group = s.groups.find((g) => g.id === groupId);
    return groupTransformState(s.elements, group, memberIds, turned ? TURNED_FIELDS : RESIZED_FIELDS, turned ? ["rotation"] : []);
  }

  private patchElements(patches: ReadonlyMap<string, Partial<OverlayElement>>): void {
    const s = this.state;
    changeDoc(this.deps.store, {
      elements: s.elements.map((el) => {
        const p = patches.get(el.id);
        return p ? { ...el, ...p } : el;
      }),
      groups: s.groups,
    });
  }

  private sendOverlay(): void {
    const s = this.state;
    this.deps.manager.emitOverlayUpdate({ elements: s.elements, groups: s.groups });
  }

  onCanvasMouseDown = (e: PointerLike): void => {
    this.deps.store.setState({ contextMenu: HIDDEN_MENU });
    if (e.target === e.currentTarget && !this.drag && !this.resize) {
      select(this.deps.store, { selectedElement: null, selectedElements: [], selectedGroup: null });
    }
  };

  onCanvasContextMenu = (e: PointerLike): void => {
    e.preventDefault?.();
    this.deps.store.setState({ contextMenu: { visible: true, ...this.deps.pointOf(e) } });
  };

  onElementMouseDown = (e: PointerLike, id: string): void => {
    e.stopPropagation?.();
    const s = this.state;
    const el = this.find(id);
    if (!el || s.editingElementId === id) return;
    select(this.deps.store, selectOnCanvas(selectionOf(s), el, s.groups, !!(e.ctrlKey || e.metaKey)));
    const group = groupOf(el, s.groups);
    const members = group?.locked ? s.elements.filter((m) => m.groupId === group.id) : [];
    this.drag = {
      elementId: id,
      start: { x: finite(el.x), y: finite(el.y) },
      mouseStart: this.deps.pointOf(e),
      groupMembers: members.map((m) => ({ id: m.id, start: { x: finite(m.x), y: finite(m.y) } })),
      grid: s.showGrid,
    };
  };

  onResizeMouseDown = (e: PointerLike, id: string, handle: HandleKey): void => {
    e.stopPropagation?.();
    const el = this.find(id);
    if (!el) return;
    this.resize = { elementId: id, handle, start: boxOf(el), mouseStart: this.deps.pointOf(e), scaled: scaledStart(el), grid: this.state.showGrid };
  };

  onRotateMouseDown = (e: PointerLike, id: string): void => {
    e.stopPropagation?.();
    const el = this.find(id);
    if (!el) return;
    const box = boxOf(el);
    this.rotation = { elementId: id, startRotation: finite(el.rotation), center: { x: box.x + box.width / 2, y: box.y + box.height / 2 } };
  };

  onGroupResizeStart = (groupId: string, handle: HandleKey, minX: number, minY: number, width: number, height: number, e: PointerLike): void => {
    e.stopPropagation?.();
    const members = this.state.elements.filter((el) => el.groupId === groupId).map(copyMember);
    this.groupResizing = {
      groupId,
      handle,
      mouseStart: this.deps.pointOf(e),
      box: { x: finite(minX), y: finite(minY), width: finite(width), height: finite(height) },
      members,
      before: this.groupState(groupId, members.map((m) => m.id), false),
    };
  };

  onGroupRotateStart = (groupId: string, minX: number, minY: number, width: number, height: number, e: PointerLike): void => {
    e.stopPropagation?.();
    const group = this.state.groups.find((g) => g.id === groupId);
    const members = this.state.elements.filter((el) => el.groupId === groupId).map(copyMember);
    this.groupRotation = {
      groupId,
      startRotation: finite(group?.rotation),
      center: { x: finite(minX) + finite(width) / 2, y: finite(minY) + finite(height) / 2 },
      members,
      before: this.groupState(groupId, members.map((m) => m.id), true),
    };
  };

  onMouseMove = (e: PointerLike): void => {
    if (this.drag) this.moveDrag(this.drag, this.deps.pointOf(e));
    else if (this.resize) this.moveResize(this.resize, this.deps.pointOf(e));
    else if (this.rotation) this.moveRotation(this.rotation, this.deps.pointOf(e));
    else if (this.groupResizing) this.moveGroupResize(this.groupResizing, this.deps.pointOf(e));
    else if (this.groupRotation) this.moveGroupRotation(this.groupRotation, this.deps.pointOf(e));
  };

  private moveDrag(d: Drag, p: Point): void {
    const snap = (v: number) => snapValue(v, d.grid);
    const dx = p.x - d.mouseStart.x;
    const dy = p.y - d.mouseStart.y;
    const moved = d.groupMembers.length > 0 ? d.groupMembers : [{ id: d.elementId, start: d.start }];
    const patches = new Map<string, Point>();
    const held = new Set(this.state.elements.map((el) => el.id));
    for (const m of moved) {
      // Nothing is sent or remembered for an element the document no longer holds.
      if (!held.has(m.id)) continue;
      const at = { x: snap(m.start.x + dx), y: snap(m.start.y + dy) };
      patches.set(m.id, at);
      this.lastPosition.set(m.id, at);
    }
    this.patchElements(patches);
    for (const [id, at] of patches) this.deps.manager.emitMove(id, at.x, at.y);
    const dragged = this.find(d.elementId);
    const at = patches.get(d.elementId);
    if (dragged && at) {
      this.deps.store.setState({ tooltipState: { visible: true, x: at.x, y: at.y, w: dragged.width, h: dragged.height } });
    }
  }

  private moveResize(r: Resize, p: Point): void {
    const s = this.state;
    const el = this.find(r.elementId);
    if (!el || s.selectedElement === null) return;
    const box = resizeBox({
      start: r.start,
      handle: r.handle,
      pointer: p,
      mouseStart: r.mouseStart,
      rotation: finite(el.rotation),
      keepRatio: holdsRatio(el),
      snap: (v) => snapValue(v, r.grid),
    });
    this.lastBox.set(r.elementId, box);
    // The scaled fields change here only; the commands carry the box alone.
    this.patchElements(new Map([[r.elementId, { ...box, ...scaleWithBox(r.scaled, r.start, box) }]]));
    this.deps.manager.emitResize(r.elementId, box.x, box.y, box.width, box.height);
  }

  private moveRotation(r: Rotation, p: Point): void {
    if (!this.find(r.elementId)) return;
    const rotation = rotationFromPointer(r.center, p);
    this.lastRotation.set(r.elementId, rotation);
    this.patchElements(new Map([[r.elementId, { rotation }]]));
    this.deps.manager.emitRotate(r.elementId, rotation);
  }

  private moveGroupResize(g: GroupResize, p: Point): void {
    const group = this.state.groups.find((x) => x.id === g.groupId);
    if (g.members.length === 0) return;
    const patches = groupResize({
      handle: g.handle,
      pointer: p,
      mouseStart: g.mouseStart,
      box: g.box,
      rotation: finite(group?.rotation),
      locked: group?.locked === true,
      members: g.members,
    });
    this.patchElements(new Map(patches.map((m) => [m.id, m])));
    const now = this.now();
    if (now - this.lastGroupUpdate > GROUP_UPDATE_INTERVAL_MS) {
      this.sendOverlay();
      this.lastGroupUpdate = now;
    }
  }

  private moveGroupRotation(g: GroupRotation, p: Point): void {
    const turned = groupRotate({ center: g.center, pointer: p, startRotation: g.startRotation, members: g.members });
    const s = this.state;
    const patches = new Map(turned.members.map((m) => [m.id, m]));
    changeDoc(this.deps.store, {
      elements: s.elements.map((el) => {
        const m = el.groupId === g.groupId ? patches.get(el.id) : undefined;
        return m ? { ...el, x: m.x, y: m.y, rotation: m.rotation } : el;
      }),
      groups: s.groups.map((x) => (x.id === g.groupId ? { ...x, rotation: turned.rotation } : x)),
    });
  }

  /** The release of the button anywhere in the window: record what the gesture did and end it. */
  onMouseUp = (): void => {
    const { manager } = this.deps;
    // No step is recorded for an element the document no longer holds.
    const held = new Set(this.state.elements.map((el) => el.id));
    const d = this.drag;
    if (d) {
      if (d.groupMembers.length > 0) {
        manager.batch(() => {
          for (const m of d.groupMembers) {
            const last = this.lastPosition.get(m.id);
            if (last && held.has(m.id)) manager.moveElement(m.id, last.x, last.y, m.start.x, m.start.y);
          }
        });
      } else {
        const last = this.lastPosition.get(d.elementId);
        if (last && held.has(d.elementId)) manager.moveElement(d.elementId, last.x, last.y, d.start.x, d.start.y);
      }
    }
    const r = this.resize;
    if (r && this.state.selectedElement !== null && held.has(r.elementId)) {
      const last = this.lastBox.get(r.elementId);
      if (last) manager.resizeElement(r.elementId, last.x, last.y, last.width, last.height, r.start.x, r.start.y, r.start.width, r.start.height);
    }
    const rot = this.rotation;
    if (rot && held.has(rot.elementId)) {
      const last = this.lastRotation.get(rot.elementId);
      if (last !== undefined) manager.rotateElement(rot.elementId, last, rot.startRotation);
    }
    // A group resize or turn is one undo step, like a group move; it went out as the whole overlay.
    const g = this.groupRotation ?? this.groupResizing;
    if (g) {
      const after = this.groupState(g.groupId, g.members.map((m) => m.id), g === this.groupRotation);
      const change = groupTransformChange(g.before, after);
      if (change) manager.transformGroup(g.groupId, change.after, change.before);
      this.sendOverlay();
    }

    this.lastPosition.clear();
    this.lastBox.clear();
    this.lastRotation.clear();
    this.drag = null;
    this.resize = null;
    this.rotation = null;
    this.groupRotation = null;
    this.groupResizing = null;
    if (this.state.tooltipState.visible) this.deps.store.setState({ tooltipState: HIDDEN_TOOLTIP });
  };
}
