import { act, fireEvent, renderHook } from "@testing-library/react";
import { createRef } from "react";
import { describe, expect, it, vi } from "vitest";

vi.mock("react-hot-toast", () => ({ default: Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }) }));

import type { EditorDocument } from "./applyCommand";
import { groupBounds } from "./canvasGeometry";
import { CanvasGestures, type PointerLike } from "./canvasGestures";
import type { HandleKey } from "./canvasTypes";
import { createEditorStore } from "./editorStore";
import { sortedLayers } from "./layers/layerRows";
import { useLayerDrag } from "./layers/useLayerDrag";
import { OverlayCommandManager, type Payload } from "./OverlayCommandManager";
import type { ElementGroup, OverlayElement } from "./overlayTypes";
import { useEditorActions } from "./useEditorActions";
import { useEditorKeyboard } from "./useEditorKeyboard";

// Undo and redo, driven as the page drives them (canvas gestures, the layers list's drops,
// the window's keys), may only ever show a layout the user made: the table plays each
// sequence and compares every state an undo or redo reaches with the states the user produced.

/**
 * The document as the user sees it: elements and groups by id, fields in a fixed order; a
 * rotation of 0 is no rotation (an element turned back to its start is given 0 for none).
 */
function layout(doc: EditorDocument): string {
  const sorted = (v: unknown): unknown => {
    if (Array.isArray(v)) return v.map(sorted);
    if (v && typeof v === "object") {
      return Object.fromEntries(
        Object.entries(v)
          .filter(([k, x]) => x !== undefined && !(k === "rotation" && x === 0))
          .sort(([a], [b]) => a.localeCompare(b))
          .map(([k, x]) => [k, sorted(x)]),
      );
    }
    return v;
  };
  const byId = <T extends { id: string }>(list: T[]) => [...list].sort((a, b) => a.id.localeCompare(b.id));
  return JSON.stringify(sorted({ elements: byId(doc.elements), groups: byId(doc.groups) }), null, 1);
}

function page(start: EditorDocument) {
  const store = createEditorStore("T", true);
  store.setState({ ...start, showGrid: false });
  const doc = () => ({ elements: store.getState().elements, groups: store.getState().groups });
  const find = (id: string) => store.getState().elements.find((el) => el.id === id)!;
  const sent: Array<[string, Payload]> = [];
  // Commands that name an element the document does not hold when they leave.
  const ghosts: string[] = [];
  const manager = new OverlayCommandManager();
  manager.setSocket({
    connected: true,
    emit: (e, p) => {
      if (typeof p.elementId === "string" && e !== "element:add" && !store.getState().elements.some((el) => el.id === p.elementId)) {
        ghosts.push(`${e} ${p.elementId}`);
      }
      sent.push([e, p]);
    },
  });
  manager.setOverlayId("ov");
  const gestures = new CanvasGestures({ store, manager, pointOf: (e) => ({ x: e.clientX, y: e.clientY }) });
  const addMenuRef = createRef<HTMLElement>();
  const { result } = renderHook(() => {
    const actions = useEditorActions(store, manager, addMenuRef);
    useEditorKeyboard(store, manager, actions.applyCommand, () => gestures.gestureRunning());
    return { actions, drops: useLayerDrag(store, manager) };
  });

  // What the user made, in order; `pos` is where undo and redo stand in it.
  const timeline = [layout(doc())];
  const made = new Set(timeline);
  let pos = 0;
  let gesture = false;
  let added: string | null = null;

  const userDid = () => {
    const now = layout(doc());
    if (now === timeline[pos]) return;
    timeline.splice(pos + 1);
    timeline.push(now);
    made.add(now);
    pos = timeline.length - 1;
  };
  const userAct = (f: () => void) => {
    act(f);
    userDid();
  };
  const at = (x: number, y: number, mods: Partial<PointerLike> = {}): PointerLike => ({ clientX: x, clientY: y, ...mods });
  const box = (groupId: string) => {
    const rotation = store.getState().groups.find((g) => g.id === groupId)?.rotation ?? 0;
    return groupBounds(store.getState().elements, groupId, rotation)!;
  };
  const press = (f: () => void) => {
    act(f);
    gesture = true;
  };

  const key = (init: { key: string; ctrlKey?: boolean; shiftKey?: boolean }, direction: -1 | 0 | 1) => {
    const before = layout(doc());
    act(() => void fireEvent.keyDown(window, init));
    const now = layout(doc());
    if (gesture) {
      // The pointer is still at work: the key waits, nothing is taken from under it.
      expect(now, `${init.key} during a gesture`).toBe(before);
      return;
    }
    if (direction === 0) {
      userDid();
      return;
    }
    const next = Math.min(Math.max(pos + direction, 0), timeline.length - 1);
    expect(made.has(now), "undo or redo built a layout the user never made").toBe(true);
    expect(now).toBe(timeline[next]);
    pos = next;
  };

  return {
    store,
    manager,
    sent,
    ghosts,
    find,
    doc,
    box,
    /** The id of the element the last `add` made. */
    added: () => added!,
    add(type: "shape" | "text") {
      userAct(() => result.current.actions.onAddElement(type));
      added = store.getState().selectedElement;
    },
    pressElement: (id: string, x: number, y: number) => press(() => gestures.onElementMouseDown(at(x, y), id)),
    pressResize: (id: string, handle: HandleKey, x: number, y: number) => press(() => gestures.onResizeMouseDown(at(x, y), id, handle)),
    pressRotate: (id: string, x: number, y: number) => press(() => gestures.onRotateMouseDown(at(x, y), id)),
    pressGroupRotate(groupId: string) {
      const b = box(groupId);
      press(() => gestures.onGroupRotateStart(groupId, b.minX, b.minY, b.width, b.height, at(b.minX + b.width / 2, b.minY - 30)));
    },
    pressGroupResize(groupId: string, handle: HandleKey, x: number, y: number) {
      const b = box(groupId);
      press(() => gestures.onGroupResizeStart(groupId, handle, b.minX, b.minY, b.width, b.height, at(x, y)));
    },
    move: (x: number, y: number) => act(() => gestures.onMouseMove(at(x, y))),
    release() {
      act(() => gestures.onMouseUp());
      gesture = false;
      userDid();
    },
    undo: () => key({ key: "z", ctrlKey: true }, -1),
    redo: () => key({ key: "y", ctrlKey: true }, 1),
    redoShift: () => key({ key: "Z", ctrlKey: true, shiftKey: true }, 1),
    arrow: () => key({ key: "ArrowRight" }, 0),
    listDrop: (from: number, to: number) => userAct(() => result.current.drops.onListDrop(from, to, sortedLayers(store.getState().elements))),
    joinGroup: (id: string, groupId: string) => userAct(() => result.current.drops.onAddToGroup(id, groupId)),
    leaveGroup: (id: string) => userAct(() => result.current.drops.onRemoveFromGroup(id)),
    swap: (groupId: string, a: string, b: string) => userAct(() => result.current.drops.onGroupDrop(groupId, a, b)),
    select: (id: string) => act(() => store.setState({ selectedElement: id })),
  };
}

type Page = ReturnType<typeof page>;

const shape = (id: string, x: number, y: number, extra: Partial<OverlayElement> = {}): OverlayElement => ({
  id, type: "shape", name: id, x, y, width: 100, height: 100, zIndex: 0, ...extra,
});

/** A shape and a text in locked group g (the shape with radii and a shadow, the text with a font size), and a loose shape u. */
function grouped(locked = true): EditorDocument {
  return {
    elements: [
      shape("s", 100, 100, { zIndex: 3, groupId: "g", borderRadius: 8, shadowBlur: 4 }),
      { id: "t", type: "text", name: "t", x: 300, y: 100, width: 200, height: 60, zIndex: 2, groupId: "g", content: "Hi", fontSize: 24 },
      shape("u", 700, 400, { zIndex: 1 }),
    ],
    groups: [{ id: "g", name: "G", locked } as ElementGroup],
  };
}

/** Five loose shapes, stacked a (top) to e. */
const five = (): EditorDocument => ({
  elements: ["a", "b", "c", "d", "e"].map((id, i) => shape(id, 100 * i, 0, { zIndex: 4 - i })),
  groups: [{ id: "g", name: "G", locked: true }],
});

/** The group turned with its knob to `deg`: the pointer straight out from the box's centre at that angle. */
function turn(p: Page, groupId: string, deg: number) {
  const b = p.box(groupId);
  const c = { x: b.minX + b.width / 2, y: b.minY + b.height / 2 };
  const t = (deg * Math.PI) / 180;
  p.pressGroupRotate(groupId);
  p.move(c.x + 200 * Math.sin(t), c.y - 200 * Math.cos(t));
  p.release();
}

function drag(p: Page, id: string, dx: number, dy: number) {
  const el = p.find(id);
  p.pressElement(id, el.x + 10, el.y + 10);
  p.move(el.x + 10 + dx / 2, el.y + 10 + dy / 2);
  p.move(el.x + 10 + dx, el.y + 10 + dy);
  p.release();
}

function resizeGroup(p: Page, groupId: string, handle: HandleKey, dx: number, dy: number) {
  const b = p.box(groupId);
  const x = handle.includes("e") ? b.minX + b.width : handle.includes("w") ? b.minX : b.minX + b.width / 2;
  const y = handle.includes("s") ? b.minY + b.height : handle.includes("n") ? b.minY : b.minY + b.height / 2;
  p.pressGroupResize(groupId, handle, x, y);
  p.move(x + dx / 2, y + dy / 2);
  p.move(x + dx, y + dy);
  p.release();
}

const cases: Array<[string, () => EditorDocument, (p: Page) => void]> = [
  // Group rotation and resize: one step each, like a group move.
  ["a group moved, turned 90°, undone twice and redone twice", () => grouped(), (p) => {
    drag(p, "s", 60, 40);
    turn(p, "g", 90);
    p.undo();
    p.undo();
    p.redo();
    p.redo();
  }],
  ["a locked group resized by a corner, undone, redone, undone", () => grouped(), (p) => {
    resizeGroup(p, "g", "se", 150, 30);
    p.undo();
    p.redoShift();
    p.undo();
  }],
  ["an unlocked group resized by a side gets its font size, radii and shadow back on undo", () => grouped(false), (p) => {
    resizeGroup(p, "g", "e", 240, 0);
    p.undo();
    p.redo();
  }],
  ["a group turned, resized while turned, then a loose drag: all undone and redone", () => grouped(), (p) => {
    turn(p, "g", 45);
    resizeGroup(p, "g", "se", 80, 80);
    drag(p, "u", -50, 20);
    p.undo();
    p.undo();
    p.undo();
    p.redo();
    p.redo();
    p.redo();
  }],
  ["a group's knob pressed and released without a move records nothing", () => grouped(), (p) => {
    drag(p, "u", 30, 0);
    p.pressGroupRotate("g");
    p.release();
    p.undo();
    p.undo();
    p.redo();
  }],

  // Keys during a gesture.
  ["Ctrl+Z while a new shape is dragged: the shape stays; after the release undo takes the move, then the shape", () => grouped(), (p) => {
    p.add("shape");
    const id = p.added();
    const { x, y } = p.find(id);
    p.pressElement(id, x + 10, y + 10);
    p.move(x + 60, y + 40);
    p.undo();
    p.move(x + 110, y + 70);
    p.release();
    expect(p.find(id)).toMatchObject({ x: x + 100, y: y + 60 });
    p.undo();
    p.undo();
    p.redo();
    p.redo();
  }],
  ["redo while resizing, undo while turning, Ctrl+Shift+Z while a group turns: each waits for the release", () => grouped(), (p) => {
    drag(p, "u", 20, 20);
    p.undo();
    p.select("u");
    p.pressResize("u", "se", 800, 500);
    p.move(850, 540);
    p.redo();
    p.release();
    p.pressRotate("u", 775, 390);
    p.move(900, 450);
    p.undo();
    p.release();
    p.pressGroupRotate("g");
    p.move(900, 200);
    p.redoShift();
    p.move(900, 300);
    p.release();
    p.undo();
    p.undo();
    p.undo();
    p.redo();
  }],
  ["an arrow key while an element is dragged waits for the release", () => grouped(), (p) => {
    p.pressElement("u", 710, 410);
    p.move(740, 420);
    p.arrow();
    p.release();
    p.arrow();
    p.undo();
    p.undo();
    p.redo();
  }],

  ["an arrow key on a locked group's member moves the whole group as one step", () => grouped(), (p) => {
    p.select("s");
    p.arrow();
    p.arrow();
    p.undo();
    p.undo();
    p.redo();
  }],

  // The layers list's drops: one step each, membership restored with the order.
  ["one drop of a list of five is one step", five, (p) => {
    p.listDrop(4, 0);
    p.undo();
    p.redo();
    p.undo();
  }],
  ["an element dropped into a group is out of it again after undo", () => grouped(), (p) => {
    p.joinGroup("u", "g");
    p.undo();
    p.redo();
  }],
  ["a member dropped out of its group is one step; undo puts it back in", () => grouped(), (p) => {
    p.leaveGroup("t");
    p.undo();
    p.redo();
  }],
  ["two members swapped in the list are one step", () => grouped(), (p) => {
    p.swap("g", "s", "t");
    p.undo();
    p.redo();
  }],
  ["drops, drags and turns mixed: everything undone, then redone", () => grouped(), (p) => {
    p.joinGroup("u", "g");
    turn(p, "g", 180);
    p.leaveGroup("s");
    p.listDrop(2, 0);
    drag(p, "s", 10, 10);
    for (let i = 0; i < 6; i++) p.undo();
    for (let i = 0; i < 6; i++) p.redo();
  }],
];

describe("undo and redo only reach layouts the user made", () => {
  it.each(cases)("%s", (_name, start, play) => {
    const p = page(start());
    play(p);
    expect(p.ghosts, "commands for elements that are gone").toEqual([]);
  });

  it("an undone group turn goes live as the whole overlay, as the turn did; a redo likewise", () => {
    const p = page(grouped());
    turn(p, "g", 90);
    const updates = () => p.sent.filter(([e]) => e === "overlay:update").map(([, x]) => layout(x.overlayData as EditorDocument));
    expect(updates()).toEqual([layout(p.doc())]);
    p.sent.length = 0;
    p.undo();
    expect(p.sent.map(([e]) => e)).toEqual(["overlay:update"]);
    expect(updates()).toEqual([layout(p.doc())]);
    p.sent.length = 0;
    p.redo();
    expect(updates()).toEqual([layout(p.doc())]);
    expect(p.doc().groups[0].rotation).toBe(90);
  });

  it("a drop of five elements sends five reorders and one undo sends the five back", () => {
    const p = page(five());
    p.listDrop(4, 0);
    const reorders = () => p.sent.filter(([e]) => e === "element:reorder").map(([, x]) => `${String(x.elementId)}:${String(x.zIndex)}`);
    expect(reorders()).toEqual(["e:4", "a:3", "b:2", "c:1", "d:0"]);
    p.sent.length = 0;
    p.undo();
    expect(reorders()).toEqual(["d:1", "c:2", "b:3", "a:4", "e:0"]);
  });
});
