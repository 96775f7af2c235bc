import { describe, expect, it } from "vitest";
import { applyCommand, type EditorDocument } from "./applyCommand";
import { OverlayCommandManager, type Payload } from "./OverlayCommandManager";
import type { OverlayElement } from "./overlayTypes";

class FakeSocket {
  connected = true;
  sent: Array<[string, Payload]> = [];
  emit(event: string, payload: Payload) {
    this.sent.push([event, payload]);
  }
}

function setup(overlayId = "ov1") {
  const socket = new FakeSocket();
  const m = new OverlayCommandManager();
  m.setSocket(socket);
  m.setOverlayId(overlayId);
  return { m, socket };
}

const el = (id: string, extra: Partial<OverlayElement> = {}): OverlayElement => ({
  id, type: "shape", name: id, x: 0, y: 0, width: 10, height: 10, zIndex: 0, ...extra,
});

describe("sending", () => {
  it.each<[string, (m: OverlayCommandManager, s: FakeSocket) => void]>([
    ["no socket", (m) => m.setSocket(null)],
    ["a socket that is not connected", (_m, s) => { s.connected = false; }],
    ["no overlay id", (m) => m.setOverlayId("")],
  ])("drops commands with %s, but still records them", (_label, breakIt) => {
    const { m, socket } = setup();
    breakIt(m, socket);
    m.moveElement("a", 5, 6, 1, 2);
    m.emitMove("a", 7, 8);
    expect(socket.sent).toEqual([]);
    expect(m.undoStack).toHaveLength(1);
  });

  it("sends payloads in field order with the overlay id, leaving unset values out", () => {
    const { m, socket } = setup();
    m.emitResize("a", 1, 2, 3, 4);
    m.setProperty("a", "groupId", undefined, "g1");
    expect(socket.sent).toEqual([
      ["element:resize", { overlayId: "ov1", elementId: "a", x: 1, y: 2, width: 3, height: 4 }],
      ["element:property", { overlayId: "ov1", elementId: "a", property: "groupId" }],
    ]);
    expect(Object.keys(socket.sent[0][1])).toEqual(["overlayId", "elementId", "x", "y", "width", "height"]);
  });
  it("commands made before the overlay had an id go out with the id it has when they are sent", () => {
    const m = new OverlayCommandManager();
    m.moveElement("a", 5, 6, 1, 2);
    m.batch(() => m.rotateElement("a", 90, 0));
    const socket = new FakeSocket();
    m.setSocket(socket);
    m.setOverlayId("new1"); // the first save returned it
    m.undo();
    m.undo();
    m.redo();
    expect(socket.sent).toEqual([
      ["element:rotate", { overlayId: "new1", elementId: "a", rotation: 0 }],
      ["element:move", { overlayId: "new1", elementId: "a", x: 1, y: 2 }],
      ["element:move", { overlayId: "new1", elementId: "a", x: 5, y: 6 }],
    ]);
  });
});

describe("history", () => {
  it("records one entry per recorded change, none for live commands", () => {
    const { m } = setup();
    m.emitMove("a", 1, 1);
    m.emitMove("a", 2, 2);
    m.emitRotate("a", 10);
    expect(m.undoStack).toHaveLength(0);
    m.moveElement("a", 2, 2, 0, 0);
    expect(m.undoStack).toHaveLength(1);
  });

  it.each<[string, (m: OverlayCommandManager) => void, string, Payload]>([
    ["move", (m) => m.moveElement("a", 5, 6, 1, 2), "element:move", { overlayId: "ov1", elementId: "a", x: 1, y: 2 }],
    ["resize", (m) => m.resizeElement("a", 1, 2, 30, 40, 0, 0, 10, 10), "element:resize", { overlayId: "ov1", elementId: "a", x: 0, y: 0, width: 10, height: 10 }],
    ["rotate", (m) => m.rotateElement("a", 90, 15), "element:rotate", { overlayId: "ov1", elementId: "a", rotation: 15 }],
    ["property", (m) => m.setProperty("a", "color", "#fff", "#000"), "element:property", { overlayId: "ov1", elementId: "a", property: "color", value: "#000" }],
    ["add", (m) => m.addElement(el("a")), "element:delete", { overlayId: "ov1", elementId: "a" }],
    ["delete", (m) => m.deleteElement("a", el("a", { x: 3 })), "element:add", { overlayId: "ov1", element: el("a", { x: 3 }) }],
    ["reorder", (m) => m.reorderElement("a", 9, 2), "element:reorder", { overlayId: "ov1", elementId: "a", zIndex: 2 }],
    ["group toggle", (m) => m.toggleGroup("g", true, false), "group:toggle", { overlayId: "ov1", groupId: "g", hidden: false }],
  ])("undo of %s sends and returns its inverse", (_label, act, type, payload) => {
    const { m, socket } = setup();
    act(m);
    socket.sent = [];
    const inverse = m.undo();
    expect(inverse).toEqual({ type, payload });
    expect(socket.sent).toEqual([[type, payload]]);
    expect(m.undoStack).toHaveLength(0);
    expect(m.redoStack).toHaveLength(1);
  });

  it("setting a field that was absent is sent but not recorded", () => {
    const { m, socket } = setup();
    m.setProperty("a", "shadowColor", "#000", undefined);
    expect(socket.sent).toHaveLength(1);
    expect(m.undoStack).toHaveLength(0);
    m.setProperty("a", "shadowColor", "#fff", "#000");
    expect(m.undoStack).toHaveLength(1);
  });

  it("undo, redo, undo leaves the element where the first undo put it", () => {
    const { m } = setup();
    let doc: EditorDocument = { elements: [el("a", { x: 100, y: 100 })], groups: [] };
    doc = { ...doc, elements: [el("a", { x: 150, y: 120 })] };
    m.moveElement("a", 150, 120, 100, 100);
    doc = applyCommand(doc, m.undo()!);
    expect(doc.elements[0]).toMatchObject({ x: 100, y: 100 });
    doc = applyCommand(doc, m.redo()!);
    expect(doc.elements[0]).toMatchObject({ x: 150, y: 120 });
    doc = applyCommand(doc, m.undo()!);
    expect(doc.elements[0]).toMatchObject({ x: 100, y: 100 });
  });

  it("a new recorded change empties the redo stack; a live move does not", () => {
    const { m } = setup();
    m.moveElement("a", 1, 1, 0, 0);
    m.undo();
    m.emitMove("a", 5, 5);
    expect(m.redoStack).toHaveLength(1);
    m.rotateElement("a", 5, 0);
    expect(m.redoStack).toHaveLength(0);
  });

  it("nothing is recorded while an undo or redo sends", () => {
    const { m } = setup();
    m.moveElement("a", 1, 1, 0, 0);
    m.undo();
    m.redo();
    expect(m.undoStack).toHaveLength(1);
    expect(m.redoStack).toHaveLength(0);
  });

  it("undo and redo with empty stacks return null and send nothing", () => {
    const { m, socket } = setup();
    expect(m.undo()).toBeNull();
    expect(m.redo()).toBeNull();
    expect(socket.sent).toEqual([]);
  });
});

describe("batch", () => {
  function lockedGroupDrag() {
    const ctx = setup();
    ctx.m.batch(() => {
      ctx.m.moveElement("a", 110, 10, 100, 0);
      ctx.m.moveElement("b", 210, 10, 200, 0);
      ctx.m.moveElement("c", 310, 10, 300, 0);
    });
    ctx.socket.sent = [];
    return ctx;
  }

  it("records the group drag as one entry; undo sends starts newest first, redo replays in order", () => {
    const { m, socket } = lockedGroupDrag();
    expect(m.undoStack).toHaveLength(1);
    expect(m.undoStack[0].type).toBe("batch");

    const inverse = m.undo()!;
    expect(inverse.type).toBe("batch");
    expect(socket.sent.map(([, p]) => [p.elementId, p.x])).toEqual([["c", 300], ["b", 200], ["a", 100]]);

    socket.sent = [];
    const forward = m.redo()!;
    expect(forward.type).toBe("batch");
    expect(socket.sent.map(([, p]) => [p.elementId, p.x])).toEqual([["a", 110], ["b", 210], ["c", 310]]);
  });

  it("applies a returned batch to the document in its order", () => {
    const { m } = lockedGroupDrag();
    let doc: EditorDocument = {
      elements: [el("a", { x: 110 }), el("b", { x: 210 }), el("c", { x: 310 })],
      groups: [],
    };
    doc = applyCommand(doc, m.undo()!);
    expect(doc.elements.map((e) => e.x)).toEqual([100, 200, 300]);
  });

  it("an empty batch records nothing", () => {
    const { m } = setup();
    m.moveElement("z", 1, 1, 0, 0);
    m.undo();
    m.batch(() => {});
    expect(m.undoStack).toHaveLength(0);
    expect(m.redoStack).toHaveLength(1);
  });

  it("a failing step still ends collecting and records what ran", () => {
    const { m } = setup();
    expect(() =>
      m.batch(() => {
        m.moveElement("a", 1, 1, 0, 0);
        throw new Error("boom");
      }),
    ).toThrow("boom");
    expect(m.batching).toBe(false);
    expect(m.undoStack).toHaveLength(1);
    m.moveElement("b", 1, 1, 0, 0);
    expect(m.undoStack).toHaveLength(2);
  });
});

describe("applyCommand", () => {
  const doc: EditorDocument = {
    elements: [el("a", { x: 1, groupId: "g" }), el("b")],
    groups: [{ id: "g", name: "G", hidden: false }],
  };

  it.each<[string, { type: string; payload: Payload }, (d: EditorDocument) => unknown, unknown]>([
    ["property unset", { type: "element:property", payload: { elementId: "a", property: "groupId" } }, (d) => "groupId" in d.elements[0], false],
    ["property set", { type: "element:property", payload: { elementId: "b", property: "color", value: "red" } }, (d) => d.elements[1].color, "red"],
    ["add appends at the end", { type: "element:add", payload: { element: el("c") } }, (d) => d.elements.map((e) => e.id), ["a", "b", "c"]],
    ["delete", { type: "element:delete", payload: { elementId: "a" } }, (d) => d.elements.map((e) => e.id), ["b"]],
    ["reorder", { type: "element:reorder", payload: { elementId: "b", zIndex: 7 } }, (d) => d.elements[1].zIndex, 7],
    ["group toggle", { type: "group:toggle", payload: { groupId: "g", hidden: true } }, (d) => d.groups[0].hidden, true],
    ["unknown id", { type: "element:move", payload: { elementId: "zz", x: 5, y: 5 } }, (d) => d, doc],
  ])("%s", (_label, command, read, expected) => {
    expect(read(applyCommand(doc, command))).toEqual(expected);
  });
});
