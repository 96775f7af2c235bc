import type { ElementGroup, OverlayData, OverlayElement } from "./overlayTypes";

export type Payload = Record<string, unknown>;

export interface EditorCommand {
  type: string;
  payload: Payload;
}

export interface HistoryEntry extends EditorCommand {
  inverse: EditorCommand;
}

/**
 * What a group gesture (a resize or a turn of the whole group) changed, before or after it:
 * the fields of the group record and of each member, by name. An undefined value is a field
 * the record did not have.
 */
export interface GroupTransformState {
  group: Record<string, unknown>;
  members: Array<{ id: string; fields: Record<string, unknown> }>;
}

/** What the manager needs of a Socket.IO client socket. */
export interface CommandSocket {
  readonly connected: boolean;
  emit(event: string, payload: Payload): unknown;
}

/**
 * History entries that are never sent: group records reach the backend only with a
 * whole-overlay update or a save, but undo and redo must bring them back with the
 * memberships that name them. A group resize or turn went out as the whole overlay, and
 * so do its undo and redo (the page sends it once the change is applied).
 */
const LOCAL_ONLY = new Set(["group:add", "group:remove", "group:transform"]);

// Payloads travel as JSON: unset fields are left out rather than sent as null.
function defined(payload: Payload): Payload {
  const out: Payload = {};
  for (const [k, v] of Object.entries(payload)) if (v !== undefined) out[k] = v;
  return out;
}

export class OverlayCommandManager {
  socket: CommandSocket | null = null;
  overlayId = "";
  undoStack: HistoryEntry[] = [];
  redoStack: HistoryEntry[] = [];
  applyingUndoRedo = false;
  batching = false;
  batchEntries: HistoryEntry[] = [];

  setSocket(socket: CommandSocket | null): void {
    this.socket = socket;
  }

  setOverlayId(id: string): void {
    this.overlayId = id;
  }

  /**
   * Sends at once or drops. Checking `connected` ourselves matters: the client
   * would otherwise buffer commands and replay them before the room join.
   */
  emit(type: string, payload: Payload): void {
    const socket = this.socket;
    if (LOCAL_ONLY.has(type) || !socket || !socket.connected || !this.overlayId) return;
    const out = defined(payload);
    // A command made before the overlay had an id (a new overlay before its first save) goes
    // out under the id it has now, or live viewers would never see its undo or redo.
    if (out.overlayId === "") out.overlayId = this.overlayId;
    socket.emit(type, out);
  }

  execute(type: string, payload: Payload, inverse: EditorCommand): void {
    this.emit(type, payload);
    if (this.applyingUndoRedo) return;
    const entry: HistoryEntry = { type, payload, inverse };
    if (this.batching) {
      this.batchEntries.push(entry);
    } else {
      this.undoStack.push(entry);
      this.redoStack = [];
    }
  }

  batch(steps: () => void): void {
    const wasBatching = this.batching;
    const outer = this.batchEntries;
    this.batching = true;
    this.batchEntries = [];
    try {
      steps();
    } finally {
      const collected = this.batchEntries;
      this.batching = wasBatching;
      this.batchEntries = outer;
      if (collected.length > 0) {
        const entry: HistoryEntry = {
          type: "batch",
          payload: { commands: collected.map(({ type, payload }) => ({ type, payload })) },
          inverse: { type: "batch", payload: { commands: collected.map((e) => e.inverse).reverse() } },
        };
        this.undoStack.push(entry);
        this.redoStack = [];
      }
    }
  }

  undo(): EditorCommand | null {
    const entry = this.undoStack.pop();
    if (!entry) return null;
    this.redoStack.push(entry);
    this.sendSuspended(entry.inverse);
    return entry.inverse;
  }

  redo(): EditorCommand | null {
    const entry = this.redoStack.pop();
    if (!entry) return null;
    this.undoStack.push(entry);
    const forward: EditorCommand = { type: entry.type, payload: entry.payload };
    this.sendSuspended(forward);
    return forward;
  }

  private sendSuspended(command: EditorCommand): void {
    this.applyingUndoRedo = true;
    try {
      const list = command.type === "batch" ? (command.payload.commands as EditorCommand[]) : [command];
      for (const c of list) this.emit(c.type, c.payload);
    } finally {
      this.applyingUndoRedo = false;
    }
  }

  // ---- live commands, never recorded ----

  emitMove(elementId: string, x: number, y: number): void {
    this.emit("element:move", { overlayId: this.overlayId, elementId, x, y });
  }

  emitResize(elementId: string, x: number, y: number, width: number, height: number): void {
    this.emit("element:resize", { overlayId: this.overlayId, elementId, x, y, width, height });
  }

  emitRotate(elementId: string, rotation: number): void {
    this.emit("element:rotate", { overlayId: this.overlayId, elementId, rotation });
  }

  emitProperty(elementId: string, property: string, value: unknown): void {
    this.emit("element:property", { overlayId: this.overlayId, elementId, property, value });
  }

  emitOverlayUpdate(overlayData: OverlayData): void {
    this.emit("overlay:update", { overlayId: this.overlayId, overlayData });
  }

  // ---- recorded commands ----

  moveElement(elementId: string, x: number, y: number, prevX: number, prevY: number): void {
    const overlayId = this.overlayId;
    this.execute("element:move", { overlayId, elementId, x, y }, {
      type: "element:move",
      payload: { overlayId, elementId, x: prevX, y: prevY },
    });
  }

  resizeElement(
    elementId: string,
    x: number,
    y: number,
    width: number,
    height: number,
    prevX: number,
    prevY: number,
    prevWidth: number,
    prevHeight: number,
  ): void {
    const overlayId = this.overlayId;
    this.execute("element:resize", { overlayId, elementId, x, y, width, height }, {
      type: "element:resize",
      payload: { overlayId, elementId, x: prevX, y: prevY, width: prevWidth, height: prevHeight },
    });
  }

  rotateElement(elementId: string, rotation: number, prevRotation: number): void {
    const overlayId = this.overlayId;
    this.execute("element:rotate", { overlayId, elementId, rotation }, {
      type: "element:rotate",
      payload: { overlayId, elementId, rotation: prevRotation },
    });
  }

  setProperty(elementId: string, property: string, value: unknown, prevValue: unknown): void {
    const overlayId = this.overlayId;
    const payload = { overlayId, elementId, property, value };
    // A field that was absent has nothing to go back to: send it, record nothing.
    if (prevValue === undefined) {
      this.emit("element:property", payload);
      return;
    }
    this.execute("element:property", payload, {
      type: "element:property",
      payload: { overlayId, elementId, property, value: prevValue },
    });
  }

  /** An element joins or leaves a group; recorded also when it had no group, so undo takes it out again. */
  setMembership(elementId: string, groupId: string | undefined, prevGroupId: string | undefined): void {
    const overlayId = this.overlayId;
    this.execute("element:property", { overlayId, elementId, property: "groupId", value: groupId }, {
      type: "element:property",
      payload: { overlayId, elementId, property: "groupId", value: prevGroupId },
    });
  }

  /** A group record made: kept in the history, not sent. */
  addGroupRecord(group: ElementGroup): void {
    const overlayId = this.overlayId;
    this.execute("group:add", { overlayId, group }, { type: "group:remove", payload: { overlayId, groupId: group.id } });
  }

  /** A group record dropped: kept in the history, not sent. */
  removeGroupRecord(group: ElementGroup): void {
    const overlayId = this.overlayId;
    this.execute("group:remove", { overlayId, groupId: group.id }, { type: "group:add", payload: { overlayId, group } });
  }

  /** A group resized or turned as a whole: one undo step, kept in the history, not sent. */
  transformGroup(groupId: string, after: GroupTransformState, before: GroupTransformState): void {
    const overlayId = this.overlayId;
    this.execute("group:transform", { overlayId, groupId, ...after }, { type: "group:transform", payload: { overlayId, groupId, ...before } });
  }

  addElement(element: OverlayElement): void {
    const overlayId = this.overlayId;
    this.execute("element:add", { overlayId, element }, {
      type: "element:delete",
      payload: { overlayId, elementId: element.id },
    });
  }

  deleteElement(elementId: string, element: OverlayElement): void {
    const overlayId = this.overlayId;
    this.execute("element:delete", { overlayId, elementId }, {
      type: "element:add",
      payload: { overlayId, element },
    });
  }

  reorderElement(elementId: string, zIndex: number, prevZIndex: number): void {
    const overlayId = this.overlayId;
    this.execute("element:reorder", { overlayId, elementId, zIndex }, {
      type: "element:reorder",
      payload: { overlayId, elementId, zIndex: prevZIndex },
    });
  }

  toggleGroup(groupId: string, hidden: boolean, prevHidden: boolean): void {
    const overlayId = this.overlayId;
    this.execute("group:toggle", { overlayId, groupId, hidden }, {
      type: "group:toggle",
      payload: { overlayId, groupId, hidden: prevHidden },
    });
  }
}
