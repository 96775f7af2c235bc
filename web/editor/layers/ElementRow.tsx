import { Eye, EyeOff, GripVertical, Trash2 } from "lucide-react";
import type { MouseEvent, ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { mergeClasses } from "../../components/ui/mergeClasses";
import { Tip } from "../../components/ui/tooltip";
import type { OverlayElement } from "../overlayTypes";
import type { LayersPanelProps } from "../panelTypes";
import { allowDrop, startRowDrag, type LayerDrag } from "./layerDrag";

export const typeLabel = (type: string) => type.charAt(0).toUpperCase() + type.slice(1);

/**
 * A small icon button inside a row; its click never reaches the row. Its tooltip is the
 * page's own, not the web view's native one for a title, which can stay on screen after
 * its row is gone; this one goes with the row.
 */
export function RowButton({
  label,
  onClick,
  className,
  children,
}: {
  label: string;
  onClick?: () => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <Tip text={label}>
      <button
        type="button"
        aria-label={label}
        className={mergeClasses(
          "shrink-0 cursor-pointer rounded-md p-1 text-muted-foreground transition-colors hover:bg-muted hover:text-foreground",
          className,
        )}
        onClick={(e: MouseEvent) => {
          e.stopPropagation();
          onClick?.();
        }}
      >
        {children}
      </button>
    </Tip>
  );
}

export function NameAndType({ element, struck, small }: { element: OverlayElement; struck: boolean; small?: boolean }) {
  return (
    <div className="min-w-0 flex-1">
      <p className={mergeClasses("truncate text-sm font-medium", small && "text-xs", struck && "line-through opacity-50")}>
        {element.name}
      </p>
      <p className="truncate text-xs text-muted-foreground">{typeLabel(element.type)}</p>
    </div>
  );
}

type RowCallbacks = Pick<
  LayersPanelProps,
  | "onSelectElement"
  | "onListDragStart"
  | "onListDragOver"
  | "onListDragLeave"
  | "onListDrop"
  | "onListDragEnd"
  | "onRemoveFromGroup"
  | "onToggleElementHidden"
  | "onDeleteElement"
>;

/** The row of an element outside any group, at `position` of the sorted list. */
export function ElementRow({
  element,
  position,
  selected,
  drag,
  on,
}: {
  element: OverlayElement;
  position: number;
  selected: boolean;
  drag: LayerDrag;
  on: RowCallbacks;
}) {
  const { t } = useTranslation("common");
  const hidden = element.hidden === true;
  const outOfGroup = drag.target?.type === "out-of-group" && drag.target.id === element.id;
  const listOver = drag.dragging !== null && drag.hover === position && drag.dragging !== position;

  return (
    <div
      data-testid="layer-row"
      data-element-row={element.id}
      draggable
      className={mergeClasses(
        "flex cursor-pointer items-center gap-2 rounded-lg border border-border p-2 transition-colors hover:border-foreground/30",
        selected && "border-primary bg-primary/10 hover:border-primary",
        drag.dragging === position && "opacity-50",
        listOver && "border-dashed border-primary",
        outOfGroup && "border-dashed border-destructive bg-destructive/10",
      )}
      onClick={(e) => on.onSelectElement(element.id, e.ctrlKey || e.metaKey)}
      onDragStart={(e) => {
        startRowDrag(e, element.id);
        on.onListDragStart(position);
      }}
      onDragOver={(e) => {
        allowDrop(e);
        if (drag.group) drag.setTarget({ type: "out-of-group", id: element.id });
        else if (drag.dragging !== null) on.onListDragOver(position);
      }}
      onDragLeave={() => {
        drag.setTarget(null);
        on.onListDragLeave();
      }}
      onDrop={(e) => {
        e.preventDefault();
        drag.setTarget(null);
        if (drag.dragging !== null) on.onListDrop(drag.dragging, position, drag.list);
        else if (drag.group?.fromId) on.onRemoveFromGroup?.(drag.group.fromId);
      }}
      onDragEnd={() => on.onListDragEnd()}
    >
      <GripVertical className="size-4 shrink-0 cursor-grab text-muted-foreground" />
      <span className="shrink-0 font-mono text-xs text-muted-foreground">#{position + 1}</span>
      <NameAndType element={element} struck={hidden} />
      <RowButton label={hidden ? t("showElement") : t("hideElement")} onClick={() => on.onToggleElementHidden?.(element.id)}>
        {hidden ? <EyeOff className="size-4 opacity-50" /> : <Eye className="size-4" />}
      </RowButton>
      <RowButton label={t("deleteElement")} className="hover:text-destructive" onClick={() => on.onDeleteElement(element.id)}>
        <Trash2 className="size-4" />
      </RowButton>
    </div>
  );
}
