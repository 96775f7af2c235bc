import { Eye, EyeOff, GripVertical, Lock, LockOpen, Trash2, Ungroup } from "lucide-react";
import { useTranslation } from "react-i18next";
import { mergeClasses } from "../../components/ui/mergeClasses";
import type { ElementGroup } from "../overlayTypes";
import type { LayersPanelProps } from "../panelTypes";
import { NameAndType, RowButton } from "./ElementRow";
import { allowDrop, startRowDrag, zoneDropIndex, type DropTargetType, type LayerDrag } from "./layerDrag";
import type { LayerMember } from "./layerRows";

type GroupCallbacks = Omit<
  LayersPanelProps,
  | "elements"
  | "groups"
  | "selectedElement"
  | "selectedElements"
  | "selectedGroup"
  | "expandedGroups"
  | "listDragState"
  | "groupDragState"
  | "showAddMenu"
  | "addMenuRef"
  | "onAddElement"
  | "onInsertGroupAsset"
  | "onToggleAddMenu"
  | "className"
>;

interface GroupBlockProps {
  group: ElementGroup;
  position: number;
  members: LayerMember[];
  last: number;
  expanded: boolean;
  selected: boolean;
  isSelected: (id: string) => boolean;
  drag: LayerDrag;
  on: GroupCallbacks;
}

/** The strip before or after a group where a list row can be dropped; `to` is the gap's position in the full list. */
function DropZone({ type, group, to, drag, on }: { type: DropTargetType; group: ElementGroup; to: number } & Pick<GroupBlockProps, "drag" | "on">) {
  const active = drag.target?.type === type && drag.target.id === group.id;
  const before = type === "before-group";
  return (
    <div
      data-testid={before ? "zone-before" : "zone-after"}
      className={mergeClasses(
        "flex h-6 items-center justify-center rounded-md border-y border-dashed border-transparent text-xs transition-colors hover:bg-primary/5",
        active ? "border-primary bg-primary/10 text-primary" : "text-muted-foreground/30",
      )}
      onDragOver={(e) => {
        if (drag.dragging === null) return;
        allowDrop(e);
        drag.setTarget({ type, id: group.id });
      }}
      onDragLeave={() => drag.setTarget(null)}
      onDrop={(e) => {
        e.preventDefault();
        drag.setTarget(null);
        if (drag.dragging === null) return;
        const dragged = drag.list[drag.dragging];
        on.onListDrop(drag.dragging, zoneDropIndex(drag.dragging, to, dragged !== undefined && drag.loose(dragged)), drag.list);
        on.onListDragEnd();
      }}
    >
      {active ? (before ? "← Place before" : "Place after →") : "─"}
    </div>
  );
}

function MemberRow({ group, member, selected, drag, on }: { member: LayerMember; selected: boolean } & Pick<GroupBlockProps, "group" | "drag" | "on">) {
  const { t } = useTranslation("common");
  const { element, position } = member;
  const ownDrag = drag.group?.groupId === group.id ? drag.group : null;
  const hiddenSelf = element.hidden === true;
  const hidden = hiddenSelf || group.hidden === true;
  const listOver = drag.dragging !== null && drag.hover === position;
  const groupOver = ownDrag?.hoverId === element.id && ownDrag.fromId !== element.id;
  return (
    <div
      data-testid="member-row"
      data-element-row={element.id}
      draggable
      className={mergeClasses(
        "flex cursor-pointer items-center gap-2 rounded-lg border border-border p-2 transition-colors hover:border-foreground/30",
        selected && "border-primary bg-primary/10 hover:border-primary",
        ownDrag?.fromId === element.id && "opacity-50",
        (groupOver || listOver) && "border-dashed border-primary",
      )}
      onClick={(e) => on.onSelectElement(element.id, e.ctrlKey || e.metaKey)}
      onDragStart={(e) => {
        startRowDrag(e, element.id);
        on.onGroupDragStart(group.id, element.id);
      }}
      onDragOver={(e) => {
        allowDrop(e);
        if (drag.dragging !== null) on.onListDragOver(position);
        else if (ownDrag) on.onGroupDragOver(group.id, element.id);
      }}
      onDragLeave={() => {
        if (drag.dragging !== null) on.onListDragLeave();
        else if (ownDrag) on.onGroupDragLeave(group.id);
      }}
      onDrop={(e) => {
        e.preventDefault();
        if (drag.dragging !== null) on.onListDrop(drag.dragging, position, drag.list);
        else if (ownDrag) on.onGroupDrop(group.id, ownDrag.fromId, element.id);
      }}
      onDragEnd={() => on.onGroupDragEnd()}
    >
      <GripVertical className="size-4 shrink-0 cursor-grab text-muted-foreground" />
      <NameAndType element={element} struck={hidden} small />
      <RowButton label={hiddenSelf ? t("showElement") : t("hideElement")} onClick={() => on.onToggleElementHidden?.(element.id)}>
        {hidden ? <EyeOff className="size-3.5 opacity-50" /> : <Eye className="size-3.5" />}
      </RowButton>
      <RowButton label={t("deleteElement")} className="hover:text-destructive" onClick={() => on.onDeleteElement(element.id)}>
        <Trash2 className="size-3.5" />
      </RowButton>
    </div>
  );
}

/** A group in the list: the drop zones around it, its header and, when expanded, its members. */
export function GroupBlock({ group, position, members, last, expanded, selected, isSelected, drag, on }: GroupBlockProps) {
  const { t } = useTranslation("common");
  const hidden = group.hidden === true;
  const draggedRow = drag.dragging !== null ? drag.list[drag.dragging] : undefined;
  const draggedLoose = draggedRow !== undefined && drag.loose(draggedRow);
  const into = drag.target?.type === "into-group" && drag.target.id === group.id;
  const Chevron = expanded ? "▼" : "▶";

  return (
    <div data-testid="group-block" data-group-id={group.id} className="flex flex-col">
      <DropZone type="before-group" group={group} to={position} drag={drag} on={on} />
      <div className={mergeClasses("overflow-hidden rounded-lg border border-border", selected && "border-primary bg-primary/5")}>
        <div
          data-testid="group-header"
          draggable
          className={mergeClasses(
            "flex cursor-pointer items-center gap-2 bg-muted/50 p-2 transition-colors hover:bg-muted",
            expanded && "border-b border-border",
            draggedRow?.groupId === group.id && "opacity-50",
            into && "border border-dashed border-primary bg-primary/10",
          )}
          onClick={() => {
            on.onSelectGroup(group.id);
            on.onSelectElement(null, false);
            on.onToggleExpanded(group.id);
          }}
          onDragStart={(e) => {
            startRowDrag(e, group.id);
            on.onListDragStart(position);
          }}
          onDragOver={(e) => {
            allowDrop(e);
            if (draggedLoose) drag.setTarget({ type: "into-group", id: group.id });
          }}
          onDragLeave={() => drag.setTarget(null)}
          onDrop={(e) => {
            e.preventDefault();
            drag.setTarget(null);
            if (draggedLoose && on.onAddToGroup) {
              on.onAddToGroup(draggedRow.id, group.id);
              on.onListDragEnd();
            }
          }}
          onDragEnd={() => on.onListDragEnd()}
        >
          <GripVertical className="size-4 shrink-0 cursor-grab text-primary" />
          <span className="w-3 shrink-0 text-xs text-muted-foreground">{Chevron}</span>
          {group.locked ? (
            <Lock className="size-3 shrink-0 text-muted-foreground" />
          ) : (
            <LockOpen className="size-3 shrink-0 text-muted-foreground" />
          )}
          <span className={mergeClasses("min-w-0 flex-1 truncate text-sm font-medium", hidden && "line-through opacity-50")}>
            {group.name}
          </span>
          <RowButton label={hidden ? t("showGroup") : t("hideGroup")} onClick={() => on.onToggleGroupHidden?.(group.id)}>
            {hidden ? <EyeOff className="size-3.5 opacity-50" /> : <Eye className="size-3.5" />}
          </RowButton>
          <span className="shrink-0 text-xs text-muted-foreground">{members.length}</span>
          <RowButton label={t("removeGroup")} onClick={() => on.onUngroup(group.id)}>
            <Ungroup className="size-3.5" />
          </RowButton>
        </div>
        {expanded && (
          <div className="flex flex-col gap-1 p-2">
            {members.map((m) => (
              <MemberRow key={m.element.id} group={group} member={m} selected={isSelected(m.element.id)} drag={drag} on={on} />
            ))}
          </div>
        )}
      </div>
      <DropZone type="after-group" group={group} to={last + 1} drag={drag} on={on} />
    </div>
  );
}
