import { useMemo } from "react";
import toast from "react-hot-toast";
import type { EditorDocument } from "../applyCommand";
import { edit, type EditorState, type EditorStore } from "../editorStore";
import type { OverlayCommandManager } from "../OverlayCommandManager";
import type { OverlayElement } from "../overlayTypes";
import { NO_GROUP_DRAG, NO_LIST_DRAG, type LayersPanelProps } from "../panelTypes";
import { addToGroup, removeFromGroup, reorderList, swapInGroup } from "./layerReorder";

type DragCallbacks = Pick<
  LayersPanelProps,
  | "onListDragStart"
  | "onListDragOver"
  | "onListDragLeave"
  | "onListDrop"
  | "onListDragEnd"
  | "onGroupDragStart"
  | "onGroupDragOver"
  | "onGroupDragLeave"
  | "onGroupDrop"
  | "onGroupDragEnd"
> &
  Required<Pick<LayersPanelProps, "onAddToGroup" | "onRemoveFromGroup">>;

/**
 * The overlay editor's side of the layers list's drags: the drag state in the page's
 * store, and what each drop does to the document. Stable for the whole visit.
 */
export function useLayerDrag(store: EditorStore, manager: OverlayCommandManager): DragCallbacks {
  return useMemo(() => {
    // Drag-over fires many times a second: only a changed value is written.
    const hover = (hoverIndex: number | null) => {
      const s = store.getState().listDragState;
      if (s.hoverIndex !== hoverIndex) store.setState({ listDragState: { ...s, hoverIndex } });
    };
    const groupHover = (groupId: string, hoverId: string | null) => {
      const s = store.getState().groupDragState;
      if (s.groupId === groupId && s.hoverId !== hoverId) store.setState({ groupDragState: { ...s, hoverId } });
    };
    // A drop that changes nothing leaves the document (and the edit count) alone.
    const drop = (step: (doc: EditorState) => EditorDocument | null, message?: string) => {
      let changed = false;
      edit(store, (doc) => {
        const next = step(doc);
        changed = next !== null;
        return next ?? doc;
      });
      if (changed && message) toast.success(message);
    };

    return {
      onListDragStart: (draggingIndex: number) => store.setState({ listDragState: { draggingIndex, hoverIndex: null } }),
      onListDragOver: (position: number) => hover(position),
      onListDragLeave: () => hover(null),
      onListDrop: (from: number | null, to: number, list: OverlayElement[]) => {
        drop((doc) => reorderList(doc, from, to, list, manager));
        store.setState({ listDragState: NO_LIST_DRAG });
      },
      onListDragEnd: () => store.setState({ listDragState: NO_LIST_DRAG }),
      onGroupDragStart: (groupId: string, fromId: string) => store.setState({ groupDragState: { groupId, fromId, hoverId: null } }),
      onGroupDragOver: (groupId: string, id: string) => groupHover(groupId, id),
      onGroupDragLeave: (groupId: string) => groupHover(groupId, null),
      onGroupDrop: (groupId: string, fromId: string | null, toId: string) => {
        drop((doc) => swapInGroup(doc, groupId, fromId, toId, manager));
        store.setState({ groupDragState: NO_GROUP_DRAG });
      },
      onGroupDragEnd: () => store.setState({ groupDragState: NO_GROUP_DRAG }),
      onAddToGroup: (id: string, groupId: string) => drop((doc) => addToGroup(doc, id, groupId, manager), "Element added to group"),
      onRemoveFromGroup: (id: string) => {
        drop((doc) => removeFromGroup(doc, id, manager), "Element removed from group");
        // The dragged member's row leaves the group with the drop, so its drag end never arrives.
        store.setState({ groupDragState: NO_GROUP_DRAG });
      },
    };
  }, [store, manager]);
}
