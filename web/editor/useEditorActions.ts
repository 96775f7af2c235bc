import { useMemo, type MouseEvent, type RefObject } from "react";
import toast from "react-hot-toast";
import { useStore } from "zustand";
import { applyCommand, holdsGroupTransform } from "./applyCommand";
import { snapValue } from "./canvasPoint";
import {
  addElement,
  deleteElement,
  groupSelection,
  MEASURED_FIELDS,
  measureElement,
  patchGroup,
  toggleElementHidden,
  toggleGroupHidden,
  ungroup,
  updateElement,
} from "./editorActions";
import { HIDDEN_MENU } from "./canvasTypes";
import { changeDoc, edit, editWith, select, selectionOf, type EditorStore } from "./editorStore";
import { useAddMenuDismiss } from "./layers/useAddMenuDismiss";
import type { EditorCommand, OverlayCommandManager } from "./OverlayCommandManager";
import type { ElementType, OverlayElement } from "./overlayTypes";
import { selectFromList, selectGroup } from "./selection";

/**
 * The editing actions of the overlay editor: each changes the page's document and
 * tells the command manager, which sends and records. The callbacks are stable for
 * the whole visit and read the state when they run.
 */
export function useEditorActions(store: EditorStore, manager: OverlayCommandManager, addMenuRef: RefObject<HTMLElement | null>) {
  const actions = useMemo(() => {
    const add = (type: ElementType, place?: (el: OverlayElement) => Partial<OverlayElement>) => {
      const made = editWith(store, (doc) => {
        const { doc: next, element } = addElement(doc, type, manager, place);
        return { doc: next, result: element };
      });
      if (!made) return;
      store.setState({ selectedElement: made.id, showAddMenu: false });
      toast.success(`${type} element added!`);
    };

    return {
      /** Applies a command returned by undo or redo. */
      applyCommand(command: EditorCommand) {
        if (!edit(store, (doc) => applyCommand(doc, command))) return;
        // A group resize or turn went live as the whole overlay: so does taking it back or repeating it.
        if (holdsGroupTransform(command)) {
          const s = store.getState();
          manager.emitOverlayUpdate({ elements: s.elements, groups: s.groups });
        }
      },
      onSelectElement(id: string | null, multi = false) {
        select(store, selectFromList(selectionOf(store.getState()), id, multi));
      },
      onSelectGroup(id: string) {
        select(store, selectGroup(id));
      },
      onToggleExpanded(id: string) {
        const next = new Set(store.getState().expandedGroups);
        if (!next.delete(id)) next.add(id);
        store.setState({ expandedGroups: next });
      },
      onToggleAddMenu() {
        store.setState((s) => ({ showAddMenu: !s.showAddMenu }));
      },
      onAddElement(type: ElementType) {
        add(type);
      },
      onAddElementAt(type: "text" | "image" | "shape", x: number, y: number) {
        store.setState({ contextMenu: HIDDEN_MENU });
        const grid = store.getState().showGrid;
        add(type, () => ({ x: snapValue(x - 75, grid), y: snapValue(y - 75, grid) }));
      },
      onUpdateElement(id: string, changes: Partial<OverlayElement>) {
        const measured: Partial<OverlayElement> = {};
        const edited: Partial<OverlayElement> = { ...changes };
        for (const field of MEASURED_FIELDS) {
          if (!(field in edited)) continue;
          measured[field] = edited[field];
          delete edited[field];
        }
        if (Object.keys(measured).length > 0) changeDoc(store, measureElement(store.getState(), id, measured, manager), false);
        if (Object.keys(edited).length > 0) edit(store, (doc) => updateElement(doc, id, edited, manager));
      },
      onDeleteElement(id: string) {
        const before = store.getState().elements;
        if (!before.some((el) => el.id === id)) return;
        // The store drops the element from the selection and closes its in-place editor.
        if (edit(store, (doc) => deleteElement(doc, id, manager))) toast.success("Element deleted");
      },
      onGroupSelected() {
        const result = editWith(store, (s) => {
          const grouped = groupSelection(s, selectionOf(s), manager);
          return { doc: grouped ? grouped.doc : s, result: grouped };
        });
        if (result === undefined) return;
        if (!result) {
          toast.error("Select at least 2 elements to group");
          return;
        }
        store.setState({ selectedElements: [] });
        toast.success(`Created ${result.group.name} with ${result.count} elements`);
      },
      onUngroup(groupId: string) {
        if (!store.getState().groups.some((g) => g.id === groupId)) return;
        if (edit(store, (doc) => ungroup(doc, groupId, manager))) toast.success("Group removed");
      },
      onToggleLock(groupId: string) {
        edit(store, (doc) => {
          const group = doc.groups.find((g) => g.id === groupId);
          return group ? patchGroup(doc, groupId, { locked: !group.locked }) : doc;
        });
      },
      onRenameGroup(groupId: string, name: string) {
        edit(store, (doc) => patchGroup(doc, groupId, { name }));
      },
      onToggleElementHidden(id: string) {
        edit(store, (doc) => toggleElementHidden(doc, id, manager));
      },
      onToggleGroupHidden(groupId: string) {
        edit(store, (doc) => toggleGroupHidden(doc, groupId, manager));
      },
      onElementDoubleClick(e: MouseEvent, id: string, type: string) {
        if (type !== "text") return;
        e.stopPropagation();
        store.setState({ editingElementId: id });
      },
      onSetEditingElementId(id: string | null) {
        store.setState({ editingElementId: id });
      },
    };
  }, [store, manager]);

  useAddMenuDismiss(
    useStore(store, (s) => s.showAddMenu),
    addMenuRef,
    () => store.setState({ showAddMenu: false }),
  );

  return actions;
}

export type EditorActions = ReturnType<typeof useEditorActions>;
