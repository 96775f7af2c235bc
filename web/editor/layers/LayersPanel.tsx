import { useCallback, useMemo, useState } from "react";
import { Card } from "../../components/ui/card";
import { mergeClasses } from "../../components/ui/mergeClasses";
import { groupOf } from "../overlayModel";
import type { LayersPanelProps } from "../panelTypes";
import { AddElementMenu } from "./AddElementMenu";
import { ElementRow } from "./ElementRow";
import { GroupBlock } from "./GroupBlock";
import { sameTarget, type DropTarget, type LayerDrag } from "./layerDrag";
import { buildLayerRows, sortedLayers } from "./layerRows";

/**
 * The editor's left column: the add menu and the elements in stacking order, top first,
 * each group as a block. It keeps only the highlight of the current drop target; every
 * change goes to the host.
 */
export function LayersPanel(props: LayersPanelProps) {
  const { elements, groups, selectedElement, selectedElements, selectedGroup, expandedGroups, listDragState, groupDragState } = props;
  const [target, setTargetState] = useState<DropTarget | null>(null);
  const setTarget = useCallback(
    (next: DropTarget | null) => setTargetState((current) => (sameTarget(current, next) ? current : next)),
    [],
  );

  const list = useMemo(() => sortedLayers(elements), [elements]);
  const rows = useMemo(() => buildLayerRows(list, groups), [list, groups]);
  const drag: LayerDrag = {
    list,
    dragging: listDragState?.draggingIndex ?? null,
    hover: listDragState?.hoverIndex ?? null,
    group: groupDragState?.fromId ? groupDragState : null,
    target,
    loose: (el) => !groupOf(el, groups),
    setTarget,
  };
  // A drag cancelled away from the list fires no leave on the row it last lit up.
  if (drag.dragging === null && drag.group === null && target !== null) setTargetState(null);
  const isSelected = (id: string) => selectedElement === id || selectedElements.includes(id);

  return (
    <Card
      data-testid="layers-panel"
      className={mergeClasses("h-full w-72 shrink-0 gap-0 overflow-visible rounded-none border-r border-border py-0 ring-0", props.className)}
    >
      <div className="flex shrink-0 items-center justify-between border-b border-border p-3">
        <h2 className="text-sm font-semibold">Elements</h2>
        <AddElementMenu
          open={props.showAddMenu}
          disabled={props.addDisabled}
          holderRef={props.addMenuRef}
          onToggle={props.onToggleAddMenu}
          onAdd={props.onAddElement}
          onInsertGroupAsset={props.onInsertGroupAsset}
        />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto p-3">
        {list.length > 0 && (
          <>
            <p className="mb-2 text-xs font-medium text-muted-foreground">Layer Order (top first)</p>
            <div className="flex flex-col gap-2">
              {rows.map((row) =>
                row.kind === "element" ? (
                  <ElementRow
                    key={row.element.id}
                    element={row.element}
                    position={row.position}
                    selected={isSelected(row.element.id)}
                    drag={drag}
                    on={props}
                  />
                ) : (
                  <GroupBlock
                    key={row.group.id}
                    group={row.group}
                    position={row.position}
                    members={row.members}
                    last={row.last}
                    expanded={expandedGroups.has(row.group.id)}
                    selected={selectedGroup === row.group.id}
                    isSelected={isSelected}
                    drag={drag}
                    on={props}
                  />
                ),
              )}
            </div>
          </>
        )}
      </div>
    </Card>
  );
}
