import { useCallback, useMemo, useState } from "react";
import toast from "react-hot-toast";
import type { EditorDocument } from "../applyCommand";
import type { OverlayCommandManager } from "../OverlayCommandManager";
import type { OverlayElement } from "../overlayTypes";
import { NO_GROUP_DRAG, NO_LIST_DRAG, type GroupDragState, type LayersPanelProps, type ListDragState } from "../panels";
import { addToGroup, removeFromGroup, reorderList, swapInGroup } from "./layerReorder";

interface Host {
  /** The document as it is at the moment of the call. */
  getDocument: () => EditorDocument;
  changeDocument: (next: EditorDocument) => void;
  manager: Pick<OverlayCommandManager, "reorderElement" | "setProperty">;
}

type DragHandlers = Pick<
  LayersPanelProps,
  | "listDragState"
  | "groupDragState"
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

/** The overlay editor's side of the layers list's drags: their state and what each drop changes. */
export function useLayerDrag({ getDocument, changeDocument, manager }: Host): DragHandlers {
  const [listDragState, setList] = useState<ListDragState>(NO_LIST_DRAG);
  const [groupDragState, setGroup] = useState<GroupDragState>(NO_GROUP_DRAG);

  // Drag-over fires many times a second: only a changed value renders again.
  const hover = useCallback(
    (hoverIndex: number | null) => setList((s) => (s.hoverIndex === hoverIndex ? s : { ...s, hoverIndex })),
    [],
  );
  const groupHover = useCallback(
    (groupId: string, hoverId: string | null) =>
      setGroup((s) => (s.groupId !== groupId || s.hoverId === hoverId ? s : { ...s, hoverId })),
    [],
  );
  const apply = useCallback(
    (next: EditorDocument | null, message?: string) => {
      if (!next) return;
      changeDocument(next);
      if (message) toast.success(message);
    },
    [changeDocument],
  );

  return useMemo(
    () => ({
      listDragState,
      groupDragState,
      onListDragStart: (draggingIndex: number) => setList({ draggingIndex, hoverIndex: null }),
      onListDragOver: (position: number) => hover(position),
      onListDragLeave: () => hover(null),
      onListDrop: (from: number | null, to: number, list: OverlayElement[]) => {
        apply(reorderList(getDocument(), from, to, list, manager));
        setList(NO_LIST_DRAG);
      },
      onListDragEnd: () => setList(NO_LIST_DRAG),
      onGroupDragStart: (groupId: string, fromId: string) => setGroup({ groupId, fromId, hoverId: null }),
      onGroupDragOver: (groupId: string, id: string) => groupHover(groupId, id),
      onGroupDragLeave: (groupId: string) => groupHover(groupId, null),
      onGroupDrop: (groupId: string, fromId: string | null, toId: string) => {
        apply(swapInGroup(getDocument(), groupId, fromId, toId, manager));
        setGroup(NO_GROUP_DRAG);
      },
      onGroupDragEnd: () => setGroup(NO_GROUP_DRAG),
      onAddToGroup: (id: string, groupId: string) => apply(addToGroup(getDocument(), id, groupId, manager), "Element added to group"),
      onRemoveFromGroup: (id: string) => {
        apply(removeFromGroup(getDocument(), id, manager), "Element removed from group");
        // The dragged member row is gone from the group, so its drag end never arrives.
        setGroup(NO_GROUP_DRAG);
      },
    }),
    [listDragState, groupDragState, hover, groupHover, apply, getDocument, manager],
  );
}
