import type { EditorCommand, GroupTransformState } from "./OverlayCommandManager";
import type { ElementGroup, OverlayElement } from "./overlayTypes";

export interface EditorDocument {
  elements: OverlayElement[];
  groups: ElementGroup[];
}

function patchElement(doc: EditorDocument, id: unknown, patch: (el: OverlayElement) => OverlayElement): EditorDocument {
  if (!doc.elements.some((el) => el.id === id)) return doc;
  return { ...doc, elements: doc.elements.map((el) => (el.id === id ? patch(el) : el)) };
}

/** The record with the given fields set; an undefined value takes the field away. */
function withFields<T extends object>(record: T, fields: Record<string, unknown>): T {
  const next = { ...record } as Record<string, unknown>;
  for (const [k, v] of Object.entries(fields)) {
    if (v === undefined) delete next[k];
    else next[k] = v;
  }
  return next as T;
}

/** Whether the command (or one of a batch) puts back or repeats a group resize or turn. */
export function holdsGroupTransform(command: EditorCommand): boolean {
  if (command.type === "group:transform") return true;
  return command.type === "batch" && (command.payload.commands as EditorCommand[]).some(holdsGroupTransform);
}

/** Applies a command returned by undo or redo to the page's document. Unknown ids change nothing. */
export function applyCommand(doc: EditorDocument, command: EditorCommand): EditorDocument {
  const p = command.payload;
  switch (command.type) {
    case "element:move":
      return patchElement(doc, p.elementId, (el) => ({ ...el, x: p.x as number, y: p.y as number }));
    case "element:resize":
      return patchElement(doc, p.elementId, (el) => ({
        ...el,
        x: p.x as number,
        y: p.y as number,
        width: p.width as number,
        height: p.height as number,
      }));
    case "element:rotate":
      return patchElement(doc, p.elementId, (el) => ({ ...el, rotation: p.rotation as number }));
    case "element:property":
      return patchElement(doc, p.elementId, (el) => {
        const next: Record<string, unknown> = { ...el };
        const property = String(p.property);
        if (p.value === undefined) delete next[property];
        else next[property] = p.value;
        return next as unknown as OverlayElement;
      });
    case "element:add":
      return { ...doc, elements: [...doc.elements, p.element as OverlayElement] };
    case "element:delete":
      if (!doc.elements.some((el) => el.id === p.elementId)) return doc;
      return { ...doc, elements: doc.elements.filter((el) => el.id !== p.elementId) };
    case "element:reorder":
      return patchElement(doc, p.elementId, (el) => ({ ...el, zIndex: p.zIndex as number }));
    case "group:toggle":
      if (!doc.groups.some((g) => g.id === p.groupId)) return doc;
      return { ...doc, groups: doc.groups.map((g) => (g.id === p.groupId ? { ...g, hidden: p.hidden as boolean } : g)) };
    case "group:add": {
      const group = p.group as ElementGroup;
      return { ...doc, groups: [...doc.groups.filter((g) => g.id !== group.id), group] };
    }
    case "group:remove":
      if (!doc.groups.some((g) => g.id === p.groupId)) return doc;
      return { ...doc, groups: doc.groups.filter((g) => g.id !== p.groupId) };
    case "group:transform": {
      const { group, members } = p as unknown as GroupTransformState;
      const byId = new Map(members.map((m) => [m.id, m.fields]));
      return {
        elements: doc.elements.map((el) => {
          const fields = byId.get(el.id);
          return fields ? withFields(el, fields) : el;
        }),
        groups: doc.groups.map((g) => (g.id === p.groupId ? withFields(g, group) : g)),
      };
    }
    case "batch":
      return (p.commands as EditorCommand[]).reduce(applyCommand, doc);
    default:
      return doc;
  }
}
