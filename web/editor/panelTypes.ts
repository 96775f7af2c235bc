// What the two side panels take from their host, the overlay editor or the alert editor.
import type { ChangeEvent, RefObject } from "react";
import type { SelectionView } from "./editorActions";
import type { ElementType, OverlayElement } from "./overlayTypes";

/** A drag in the layers list: positions in the sorted list. */
export interface ListDragState {
  draggingIndex: number | null;
  hoverIndex: number | null;
}

/** A drag inside an expanded group: the group, the member dragged and the member under it. */
export interface GroupDragState {
  groupId: string | null;
  fromId: string | null;
  hoverId: string | null;
}

/** Both editors' side panels: narrower in a small window, leaving the canvas room to be worked on. */
export const SIDE_PANEL_WIDTH = "w-56 xl:w-72";

export const NO_LIST_DRAG: ListDragState = { draggingIndex: null, hoverIndex: null };
export const NO_GROUP_DRAG: GroupDragState = { groupId: null, fromId: null, hoverId: null };

/**
 * The layers list's host. Positions are positions in the sorted list (top first). Both the
 * overlay editor and the alert editor host it, each with its own handlers.
 */
export interface LayersPanelProps extends SelectionView {
  expandedGroups: ReadonlySet<string>;
  listDragState: ListDragState | null;
  groupDragState: GroupDragState | null;
  showAddMenu: boolean;
  /** The add button takes no press: the stored document is still on its way. */
  addDisabled?: boolean;
  /** The holder of the add button and its menu; the host closes the menu on a press outside it. */
  addMenuRef: RefObject<HTMLDivElement | null>;
  onSelectElement: (id: string | null, multi: boolean) => void;
  onSelectGroup: (groupId: string) => void;
  onToggleExpanded: (groupId: string) => void;
  onListDragStart: (position: number) => void;
  onListDragOver: (position: number) => void;
  onListDragLeave: () => void;
  onListDrop: (from: number | null, to: number, list: OverlayElement[]) => void;
  onListDragEnd: () => void;
  onGroupDragStart: (groupId: string, elementId: string) => void;
  onGroupDragOver: (groupId: string, elementId: string) => void;
  onGroupDragLeave: (groupId: string) => void;
  onGroupDrop: (groupId: string, fromId: string | null, toId: string) => void;
  onGroupDragEnd: () => void;
  onDeleteElement: (id: string) => void;
  onUngroup: (groupId: string) => void;
  onAddElement: (type: ElementType) => void;
  onInsertGroupAsset: () => void;
  onToggleAddMenu: () => void;
  /** Without it a drop on a group header does nothing. */
  onAddToGroup?: (elementId: string, groupId: string) => void;
  /** Without it a member dropped on an ungrouped row does nothing. */
  onRemoveFromGroup?: (elementId: string) => void;
  onToggleElementHidden?: (id: string) => void;
  onToggleGroupHidden?: (groupId: string) => void;
  className?: string;
}

/** An uploaded file as the asset list gives it. */
export interface AssetRecord {
  id: string;
  originalName: string;
}

/** The properties panel's host: the overlay editor, or the alert editor with its own handlers. */
export interface PropertiesPanelProps extends SelectionView {
  assetsData?: { data: { assets: readonly AssetRecord[] } };
  uploadMutation?: { isPending: boolean };
  fileInputRef?: RefObject<HTMLInputElement | null>;
  onUpdateElement: (id: string, changes: Partial<OverlayElement>) => void;
  /** Without it the "Group Selected" button is not shown. */
  onGroupSelected?: () => void;
  onUngroup: (groupId: string) => void;
  onToggleLock: (groupId: string) => void;
  onRenameGroup: (groupId: string, name: string) => void;
  /** Without it (or without `fileInputRef`) the upload control is not shown. */
  onFileChange?: (event: ChangeEvent<HTMLInputElement>) => void;
  className?: string;
}
