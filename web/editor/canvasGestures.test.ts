import { describe, expect, it } from "vitest";
import { applyCommand } from "./applyCommand";
import { groupBounds } from "./canvasGeometry";
import { CanvasGestures, type PointerLike } from "./canvasGestures";
import { createEditorStore, edit } from "./editorStore";
import { OverlayCommandManager, type Payload } from "./OverlayCommandManager";
import type { ElementGroup, OverlayElement } from "./overlayTypes";
import type { HandleKey } from "./canvasTypes";

const el = (id: string, extra: Partial<OverlayElement> = {}): OverlayElement => ({
  id, type: "shape", name: id, x: 100, y: 100, width: 200, height: 100, ...extra,
});

/** A page's worth of gesture machinery on a loaded document; pointer = canvas point. */
function setup(elements: OverlayElement[], groups: ElementGroup[] = [], showGrid = true) {
  const store = createEditorStore("Test", true);
  store.setState({ elements, groups, showGrid });
  const sent: Array<[string, Payload]> = [];
  const manager = new OverlayCommandManager();
  manager.setSocket({ connected: true, emit: (e, p) => void sent.push([e, p]) });
  manager.setOverlayId("ov");
  let clock = 1_000_000; // a wall clock: far from the 0 the page starts with
  const gestures = new CanvasGestures({ store, manager, pointOf: (e) => ({ x: e.clientX, y: e.clientY }), now: () => clock });
  const at = (x: number, y: number, mods: Partial<PointerLike> = {}): PointerLike => ({ clientX: x, clientY: y, ...mods });
  const find = (id: string) => store.getState().elements.find((e) => e.id === id)!;
  const undo = () => {
    const c = manager.undo();
    if (c) edit(store, (d) => applyCommand(d, c));
  };
  const redo = () => {
    const c = manager.redo();
    if (c) edit(store, (d) => applyCommand(d, c));
  };
  return { store, sent, manager, gestures, at, find, undo, redo, tick: (ms: number) => (clock += ms) };
}

const moves = (sent: Array<[string, Payload]>) =>
  sent.filter(([e]) => e === "element:move").map(([, p]) => [p.elementId, p.x, p.y]);

describe("element drag", () => {
  it.each<[boolean, number, number]>([
    [true, 7, 108],
    [true, 6, 106],
    [false, 7, 107],
  ])("grid %s: dragging from x 100 by %s puts it at %s", (grid, by, expected) => {
    const t = setup([el("a")], [], grid);
    t.gestures.onElementMouseDown(t.at(500, 500), "a");
    t.gestures.onMouseMove(t.at(500 + by, 500));
    expect(t.find("a").x).toBe(expected);
    expect(t.store.getState().tooltipState).toEqual({ visible: true, x: expected, y: 100, w: 200, h: 100 });
    t.gestures.onMouseUp();
    expect(t.manager.undoStack).toHaveLength(1);
    expect(t.store.getState().tooltipState.visible).toBe(false);
  });

  it("a click without movement selects and sends nothing; so does a right-button press", () => {
    const t = setup([el("a"), el("b")]);
    t.gestures.onElementMouseDown(t.at(0, 0), "a");
    t.gestures.onMouseUp();
    t.gestures.onElementMouseDown(t.at(0, 0, { ctrlKey: true }), "b");
    t.gestures.onMouseUp();
    expect(t.store.getState()).toMatchObject({ selectedElement: "a", selectedElements: ["b"] });
    expect(t.sent).toEqual([]);
    expect(t.manager.undoStack).toEqual([]);
  });

  it("a locked group moves together; undo and redo send every member in the right order", () => {
    const t = setup(
      [el("a", { x: 0, y: 0, groupId: "g" }), el("b", { x: 100, y: 0, groupId: "g", hidden: true }), el("c", { x: 0, y: 0 })],
      [{ id: "g", name: "G", locked: true }],
    );
    t.gestures.onElementMouseDown(t.at(10, 10), "a");
    expect(t.store.getState()).toMatchObject({ selectedGroup: "g", selectedElement: null });
    t.gestures.onMouseMove(t.at(20, 10));
    t.gestures.onMouseMove(t.at(30, 20));
    t.gestures.onMouseUp();
    expect(moves(t.sent)).toEqual([
      ["a", 10, 0], ["b", 110, 0], // live
      ["a", 20, 10], ["b", 120, 10], // live
      ["a", 20, 10], ["b", 120, 10], // recorded on release
    ]);
    expect(t.manager.undoStack).toHaveLength(1);
    expect(t.find("c")).toMatchObject({ x: 0, y: 0 });

    t.sent.length = 0;
    t.undo();
    expect(moves(t.sent)).toEqual([["b", 100, 0], ["a", 0, 0]]);
    expect([t.find("a").x, t.find("b").x]).toEqual([0, 100]);
    t.sent.length = 0;
    t.redo();
    expect(moves(t.sent)).toEqual([["a", 20, 10], ["b", 120, 10]]);
    expect([t.find("a").x, t.find("b").x]).toEqual([20, 120]);
  });

  it("a press on the element being edited in place starts nothing", () => {
    const t = setup([el("a")]);
    t.store.setState({ editingElementId: "a" });
    t.gestures.onElementMouseDown(t.at(0, 0), "a");
    t.gestures.onMouseMove(t.at(50, 50));
    t.gestures.onMouseUp();
    expect(t.find("a").x).toBe(100);
    expect(t.sent).toEqual([]);
  });
});

describe("element resize and rotation", () => {
  it("a text box doubled by 'se' doubles its font; the commands carry the box alone", () => {
    const t = setup([el("t", { type: "text", x: 0, y: 0, width: 300, height: 120, fontSize: 24 })]);
    t.store.setState({ selectedElement: "t" });
    t.gestures.onResizeMouseDown(t.at(300, 120), "t", "se");
    t.gestures.onMouseMove(t.at(600, 240));
    t.gestures.onMouseUp();
    expect(t.find("t")).toMatchObject({ width: 600, height: 240, fontSize: 48 });
    expect(t.sent).toEqual([
      ["element:resize", { overlayId: "ov", elementId: "t", x: 0, y: 0, width: 600, height: 240 }],
      ["element:resize", { overlayId: "ov", elementId: "t", x: 0, y: 0, width: 600, height: 240 }],
    ]);
    t.undo();
    expect(t.find("t")).toMatchObject({ width: 300, height: 120, fontSize: 48 });
  });

  it("an image shown whole keeps its ratio", () => {
    const t = setup([el("i", { type: "image", src: "/x", x: 0, y: 0, width: 200, height: 100 })]);
    t.store.setState({ selectedElement: "i" });
    t.gestures.onResizeMouseDown(t.at(200, 50), "i", "e");
    t.gestures.onMouseMove(t.at(400, 50));
    expect(t.find("i")).toMatchObject({ width: 400, height: 200 });
  });

  it("without a primary selection a resize changes and sends nothing", () => {
    const t = setup([el("a")]);
    t.store.setState({ selectedElement: null, selectedElements: ["a"] });
    t.gestures.onResizeMouseDown(t.at(300, 200), "a", "se");
    t.gestures.onMouseMove(t.at(400, 300));
    t.gestures.onMouseUp();
    expect(t.find("a").width).toBe(200);
    expect(t.sent).toEqual([]);
  });

  it("rotation is the pointer's absolute angle about the centre, recorded once", () => {
    const t = setup([el("a", { x: 0, y: 0, width: 100, height: 100, rotation: 30 })]);
    t.gestures.onRotateMouseDown(t.at(50, -20), "a");
    t.gestures.onMouseMove(t.at(-50, 50)); // left of the centre
    t.gestures.onMouseMove(t.at(0, 0)); // up and to the left
    t.gestures.onMouseUp();
    expect(t.sent.map(([e, p]) => [e, p.rotation])).toEqual([
      ["element:rotate", 270],
      ["element:rotate", -45],
      ["element:rotate", -45],
    ]);
    t.undo();
    expect(t.find("a").rotation).toBe(30);
  });
});

describe("group gestures", () => {
  const members = () => [el("a", { x: 0, y: 0, width: 100, height: 50, groupId: "g" }), el("b", { x: 100, y: 50, width: 100, height: 50, groupId: "g" })];
  const updates = (sent: Array<[string, Payload]>) => sent.filter(([e]) => e === "overlay:update").length;

  it("a group resize sends the whole overlay at most every 100 ms and once on release, and is one undo step", () => {
    const t = setup(members(), [{ id: "g", name: "G", locked: true }]);
    t.gestures.onGroupResizeStart("g", "se", 0, 0, 200, 100, t.at(200, 100));
    for (let i = 1; i <= 10; i++) {
      t.tick(30);
      t.gestures.onMouseMove(t.at(200 + 20 * i, 100));
    }
    expect(updates(t.sent)).toBe(3); // at 30, 150 and 270 ms
    t.gestures.onMouseUp();
    expect(updates(t.sent)).toBe(4);
    expect(t.sent.every(([e]) => e === "overlay:update")).toBe(true);
    const last = t.sent.at(-1)![1].overlayData as { elements: OverlayElement[] };
    expect(last.elements.map((m) => [m.x, m.y, m.width, m.height])).toEqual([[0, 0, 200, 100], [200, 100, 200, 100]]);
    expect(t.manager.undoStack).toHaveLength(1);
  });

  it("a group rotation turns members and group, and sends the overlay on release only", () => {
    const t = setup(members(), [{ id: "g", name: "G", locked: true }]);
    t.gestures.onGroupRotateStart("g", 0, 0, 200, 100, t.at(100, -20));
    t.gestures.onMouseMove(t.at(300, 50));
    expect(t.sent).toEqual([]);
    t.gestures.onMouseUp();
    expect(updates(t.sent)).toBe(1);
    expect(t.store.getState().groups[0].rotation).toBe(90);
    expect(t.store.getState().elements.map((m) => m.rotation)).toEqual([90, 90]);
  });

  it("a group stored without a width and with a zero-size member resizes and rotates without sending a non-finite number", () => {
    const stored = [
      el("a", { x: 10, y: 10, width: undefined as unknown as number, height: 40, groupId: "g", fontSize: 20 }),
      el("b", { x: 10, y: 10, width: 0, height: 0, groupId: "g", borderRadius: 4 }),
    ];
    for (const locked of [true, false]) {
      const t = setup(stored, [{ id: "g", name: "G", locked }]);
      const box = groupBounds(t.store.getState().elements, "g")!;
      t.gestures.onGroupResizeStart("g", "nw", box.minX, box.minY, box.width, box.height, t.at(box.minX, box.minY));
      t.gestures.onMouseMove(t.at(box.minX - 30, box.minY - 20));
      t.gestures.onMouseUp();
      t.gestures.onGroupRotateStart("g", box.minX, box.minY, box.width, box.height, t.at(0, 0));
      t.gestures.onMouseMove(t.at(300, 300));
      t.gestures.onMouseUp();
      expect(updates(t.sent)).toBe(3); // one while resizing, one on each release
      // JSON is how it travels and is saved: a NaN or Infinity would arrive as null.
      const wire = JSON.stringify(t.sent);
      expect(wire).not.toContain("null");
      expect(JSON.stringify(t.store.getState().elements)).not.toContain("null");
    }
  });
});

describe("a turned group", () => {
  // Two side-by-side 100 px squares in a group box of (0, 0, 300, 100).
  const squares = () => [
    el("a", { x: 0, y: 0, width: 100, height: 100, groupId: "g" }),
    el("b", { x: 200, y: 0, width: 100, height: 100, groupId: "g" }),
  ];
  /** The four corners of a box turned about its centre, rounded to a thousandth. */
  const corners = (x: number, y: number, w: number, h: number, deg: number) => {
    const t = (deg * Math.PI) / 180;
    const cx = x + w / 2;
    const cy = y + h / 2;
    return [[-1, -1], [1, -1], [1, 1], [-1, 1]].map(([sx, sy]) => {
      const dx = (sx * w) / 2;
      const dy = (sy * h) / 2;
      const r = (v: number) => Math.round(v * 1000) / 1000 || 0;
      return `${r(cx + dx * Math.cos(t) - dy * Math.sin(t))},${r(cy + dx * Math.sin(t) + dy * Math.cos(t))}`;
    });
  };
  /** The outline the canvas draws for the group: its box turned by the group's rotation. */
  const outline = (t: ReturnType<typeof setup>) => {
    const { elements, groups } = t.store.getState();
    const rotation = groups[0].rotation ?? 0;
    const box = groupBounds(elements, "g", rotation)!;
    return { box, rotation, corners: corners(box.minX, box.minY, box.width, box.height, rotation) };
  };
  const memberCorners = (t: ReturnType<typeof setup>) =>
    t.store.getState().elements.flatMap((m) => corners(m.x, m.y, m.width, m.height, m.rotation ?? 0));

  function turn90(locked: boolean) {
    const t = setup(squares(), [{ id: "g", name: "G", locked }]);
    const { box } = outline(t);
    t.gestures.onGroupRotateStart("g", box.minX, box.minY, box.width, box.height, t.at(150, -20));
    t.gestures.onMouseMove(t.at(400, 50)); // straight right of the centre (150, 50): 90°
    t.gestures.onMouseUp();
    return t;
  }

  it("turned by 90°, the outline keeps its box and frames the members", () => {
    const t = turn90(true);
    expect(t.store.getState().elements.map((m) => [m.id, Math.round(m.x), Math.round(m.y), m.rotation])).toEqual([
      ["a", 100, -100, 90],
      ["b", 100, 100, 90],
    ]);
    const { box, rotation } = outline(t);
    expect(rotation).toBe(90);
    expect([box.minX, box.minY, box.width, box.height].map((v) => Math.round(v * 1000) / 1000 || 0)).toEqual([0, 0, 300, 100]);
    // Every corner of the outline is a corner of a member: nothing crosses.
    for (const c of outline(t).corners) expect(memberCorners(t)).toContain(c);
  });

  it.each<[string, boolean, HandleKey, { x: number; y: number }]>([
    ["a locked group by its corner", true, "se", { x: -50, y: 150 }],
    ["an unlocked group by its side", false, "e", { x: 0, y: 300 }],
  ])("a later resize of %s keeps the members framed", (_label, locked, handle, by) => {
    const t = turn90(locked);
    const { box } = outline(t);
    // Handles sit on the turned box: "se" at its third corner, "e" midway down its right side;
    // the corner or side opposite stays where it is.
    const mid = (p: number[], q: number[]) => `${(p[0] + q[0]) / 2},${(p[1] + q[1]) / 2}`;
    const fixed = (o: ReturnType<typeof outline>) => {
      const [nw, , , sw] = o.corners.map((c) => c.split(",").map(Number));
      return handle === "se" ? o.corners[0] : mid(nw, sw);
    };
    const [, ne, se] = outline(t).corners.map((c) => c.split(",").map(Number));
    const handleAt = handle === "se" ? { x: se[0], y: se[1] } : { x: (ne[0] + se[0]) / 2, y: (ne[1] + se[1]) / 2 };
    const anchor = fixed(outline(t));
    t.gestures.onGroupResizeStart("g", handle, box.minX, box.minY, box.width, box.height, t.at(handleAt.x, handleAt.y));
    t.gestures.onMouseMove(t.at(handleAt.x + by.x, handleAt.y + by.y));
    t.gestures.onMouseUp();
    const after = outline(t);
    expect(after.box.width).toBeGreaterThan(box.width);
    expect(fixed(after)).toBe(anchor);
    for (const c of after.corners) expect(memberCorners(t)).toContain(c);
  });
});

describe("canvas background", () => {
  it("a press on the bare canvas hides the menu and clears the selection; one on a piece keeps it", () => {
    const t = setup([el("a")]);
    const layer = {};
    t.store.setState({ selectedElement: "a", selectedGroup: "g", contextMenu: { visible: true, x: 1, y: 2 } });
    t.gestures.onCanvasMouseDown({ clientX: 0, clientY: 0, target: {} as EventTarget, currentTarget: layer as EventTarget });
    expect(t.store.getState()).toMatchObject({ selectedElement: "a", contextMenu: { visible: false } });
    t.gestures.onCanvasMouseDown({ clientX: 0, clientY: 0, target: layer as EventTarget, currentTarget: layer as EventTarget });
    expect(t.store.getState()).toMatchObject({ selectedElement: null, selectedElements: [], selectedGroup: null });
  });
});
