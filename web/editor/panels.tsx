import type { ChangeEvent, DragEvent, RefObject } from "react";
import type { SelectionView } from "./editorActions";
import type { ElementType, OverlayElement } from "./overlayTypes";

export interface ListDragState {
  draggingIndex: number | null;
  hoverIndex: number | null;
}

export interface GroupDragState {
  groupId: string | null;
  fromId: string | null;
  hoverId: string | null;
}

/** What the editor page hands to the layers list. */
export interface LayersPanelProps extends SelectionView {
  expandedGroups: Set<string>;
  listDragState: ListDragState;
  groupDragState: GroupDragState;
  showAddMenu: boolean;
  addMenuRef: RefObject<HTMLDivElement | null>;
  onSelectElement: (id: string | null, multi?: boolean) => void;
  onSelectGroup: (id: string) => void;
  onToggleExpanded: (id: string) => void;
  onDeleteElement: (id: string) => void;
  onUngroup: (groupId: string) => void;
  onAddElement: (type: ElementType) => void;
  onToggleAddMenu: () => void;
  onToggleElementHidden: (id: string) => void;
  onToggleGroupHidden: (id: string) => void;
  onInsertGroupAsset: () => void;
  onListDragStart: (e: DragEvent, index: number) => void;
  onListDragOver: (e: DragEvent, index: number) => void;
  onListDragLeave: (e: DragEvent) => void;
  onListDrop: (e: DragEvent, index: number) => void;
  onListDragEnd: (e: DragEvent) => void;
  onGroupDragStart: (e: DragEvent, groupId: string, elementId: string) => void;
  onGroupDragOver: (e: DragEvent, groupId: string, elementId: string) => void;
  onGroupDragLeave: (e: DragEvent) => void;
  onGroupDrop: (e: DragEvent, groupId: string, elementId: string) => void;
  onGroupDragEnd: (e: DragEvent) => void;
  onAddToGroup: (elementId: string, groupId: string) => void;
  onRemoveFromGroup: (elementId: string) => void;
}

/** What the editor page hands to the properties panel. */
export interface PropertiesPanelProps extends SelectionView {
  assetsData: { data: { assets: unknown[] } } | undefined;
  uploadMutation: { isPending: boolean };
  fileInputRef: RefObject<HTMLInputElement | null>;
  onUpdateElement: (id: string, changes: Partial<OverlayElement>) => void;
  onGroupSelected: () => void;
  onUngroup: (groupId: string) => void;
  onToggleLock: (groupId: string) => void;
  onRenameGroup: (groupId: string, name: string) => void;
  onFileChange: (e: ChangeEvent<HTMLInputElement>) => void;
}

// The two side columns are filled in by the layers list and the properties panel;
// until then they hold their place in the three-column body.
export function LayersPanel(_props: LayersPanelProps) {
  return <aside data-testid="layers-panel" className="w-64 shrink-0 border-r border-border bg-card" />;
}

export function PropertiesPanel({ fileInputRef, onFileChange }: PropertiesPanelProps) {
  return (
    <aside data-testid="properties-panel" className="w-72 shrink-0 border-l border-border bg-card">
      <input ref={fileInputRef} type="file" accept="image/*" className="hidden" onChange={onFileChange} />
    </aside>
  );
}
