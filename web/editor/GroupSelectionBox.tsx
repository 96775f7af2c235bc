import type { MouseEvent } from "react";
import { groupBounds } from "./canvasGeometry";
import type { ElementGroup, OverlayElement } from "./overlayTypes";
import type { HandleKey } from "./canvasTypes";
import { SelectionHandles } from "./SelectionHandles";

export interface GroupSelectionBoxProps {
  elements: OverlayElement[];
  groups: ElementGroup[];
  selectedGroup: string | null;
  onGroupResizeStart: (groupId: string, handle: HandleKey, minX: number, minY: number, width: number, height: number, e: MouseEvent) => void;
  onGroupRotateStart: (groupId: string, minX: number, minY: number, width: number, height: number, e: MouseEvent) => void;
  /** See SelectionHandles. */
  uiScale?: number;
}

export function GroupSelectionBox({ elements, groups, selectedGroup, onGroupResizeStart, onGroupRotateStart, uiScale = 1 }: GroupSelectionBoxProps) {
  const group = groups.find((g) => g.id === selectedGroup);
  if (!group || group.hidden) return null;
  const angle = group.rotation ?? 0;
  const box = groupBounds(elements, group.id, angle);
  if (!box) return null;
  const { minX, minY, width, height } = box;
  return (
    <>
      <div
        data-testid="group-outline"
        style={{
          position: "absolute",
          left: minX,
          top: minY,
          width,
          height,
          border: `${2 * uiScale}px dashed #14b8a6`,
          boxSizing: "border-box",
          transform: `rotate(${angle}deg)`,
          zIndex: 9999,
          pointerEvents: "none",
        }}
      />
      <SelectionHandles
        x={minX}
        y={minY}
        width={width}
        height={height}
        rotation={angle}
        color="#14b8a6"
        uiScale={uiScale}
        onResizeStart={(e, handle) => {
          e.stopPropagation();
          onGroupResizeStart(group.id, handle, minX, minY, width, height, e);
        }}
        onRotateStart={(e) => {
          e.stopPropagation();
          onGroupRotateStart(group.id, minX, minY, width, height, e);
        }}
      />
    </>
  );
}
