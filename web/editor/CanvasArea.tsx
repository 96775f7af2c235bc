import { Image as ImageIcon, Settings, Square, Type } from "lucide-react";
import { memo, type MouseEvent, type RefObject } from "react";
import { Button } from "../components/ui/button";
import { CanvasImage } from "./CanvasImage";
import type { SelectionView } from "./editorActions";
import { imageContainFit, positionLabelText, type ContainFit } from "./canvasGeometry";
import { buildElementStyle, elementRadius, elementShadow } from "./elementStyle";
import { safeFrameUrl } from "./frameUrl";
import { GroupSelectionBox } from "./GroupSelectionBox";
import { InPlaceTextEditor } from "./InPlaceTextEditor";
import { isElementVisible, isLockedGroupMember, sortByZIndex } from "./overlayModel";
import type { OverlayElement } from "./overlayTypes";
import { SelectionHandles, type HandleKey } from "./SelectionHandles";

export interface ContextMenuState {
  visible: boolean;
  x: number;
  y: number;
}

export interface TooltipState {
  visible: boolean;
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface CanvasCallbacks {
  onCanvasContextMenu: (e: MouseEvent) => void;
  onCanvasMouseDown: (e: MouseEvent) => void;
  onElementMouseDown: (e: MouseEvent, id: string) => void;
  onElementDoubleClick: (e: MouseEvent, id: string, type: string) => void;
  onResizeMouseDown: (e: MouseEvent, id: string, handle: HandleKey) => void;
  onRotateMouseDown: (e: MouseEvent, id: string) => void;
  onGroupResizeStart: (groupId: string, handle: HandleKey, minX: number, minY: number, width: number, height: number, e: MouseEvent) => void;
  onGroupRotateStart: (groupId: string, minX: number, minY: number, width: number, height: number, e: MouseEvent) => void;
  onAddElementAt: (type: "text" | "image" | "shape", x: number, y: number) => void;
  onUpdateElement: (id: string, patch: Partial<OverlayElement>) => void;
  onSetEditingElementId: (id: string | null) => void;
}

export interface CanvasAreaProps extends CanvasCallbacks, SelectionView {
  showGrid: boolean;
  contextMenu: ContextMenuState;
  tooltipState: TooltipState;
  editingElementId: string | null;
  canvasContainerRef: RefObject<HTMLDivElement | null>;
  canvasRef: RefObject<HTMLDivElement | null>;
}

interface ElementBoxProps {
  element: OverlayElement;
  selected: boolean;
  lockedMember: boolean;
  editing: boolean;
  onElementMouseDown: CanvasCallbacks["onElementMouseDown"];
  onElementDoubleClick: CanvasCallbacks["onElementDoubleClick"];
  onUpdateElement: CanvasCallbacks["onUpdateElement"];
  onSetEditingElementId: CanvasCallbacks["onSetEditingElementId"];
}

// One element box; memoised so a change to one element redraws only that box.
const ElementBox = memo(function ElementBox({
  element: el,
  selected,
  lockedMember,
  editing,
  onElementMouseDown,
  onElementDoubleClick,
  onUpdateElement,
  onSetEditingElementId,
}: ElementBoxProps) {
  const fitted = imageContainFit(el) !== null;
  return (
    <div
      data-element-id={el.id}
      data-selected={selected ? "true" : undefined}
      style={buildElementStyle(el, { selected, lockedMember, fitted })}
      onMouseDown={(e) => onElementMouseDown(e, el.id)}
      onDoubleClick={(e) => onElementDoubleClick(e, el.id, el.type)}
    >
      <ElementContent
        el={el}
        editing={editing}
        onUpdateElement={onUpdateElement}
        onSetEditingElementId={onSetEditingElementId}
      />
    </div>
  );
});

function ElementContent({
  el,
  editing,
  onUpdateElement,
  onSetEditingElementId,
}: Pick<ElementBoxProps, "editing" | "onUpdateElement" | "onSetEditingElementId"> & { el: OverlayElement }) {
  switch (el.type) {
    case "text":
      return editing ? (
        <InPlaceTextEditor
          content={el.content ?? ""}
          onCommit={(text) => onUpdateElement(el.id, { content: text })}
          onClose={() => onSetEditingElementId(null)}
        />
      ) : (
        <>{el.content}</>
      );
    case "image":
      return el.src ? (
        <CanvasImage element={el} onUpdate={onUpdateElement} />
      ) : (
        <div style={{ display: "flex", width: "100%", height: "100%", alignItems: "center", justifyContent: "center" }}>
          <ImageIcon size={32} color="white" />
        </div>
      );
    case "browser":
      return (
        <iframe
          title={el.name}
          src={safeFrameUrl(el.browserUrl)}
          sandbox="allow-scripts allow-same-origin"
          style={{ width: "100%", height: "100%", border: "none", background: "#000", pointerEvents: "none" }}
        />
      );
    case "alert":
      return (
        <div className="flex h-full w-full min-w-0 flex-col items-center justify-center" style={{ pointerEvents: "none" }}>
          <span className="text-sm font-bold text-red-500">Alert Zone</span>
          <span className="max-w-full truncate text-xs text-red-300">{el.alertTemplateId || "No template selected"}</span>
        </div>
      );
    default:
      return null;
  }
}

function rotatedOverlay(el: OverlayElement, fit: ContainFit) {
  return {
    position: "absolute" as const,
    left: el.x + fit.x,
    top: el.y + fit.y,
    width: fit.width,
    height: fit.height,
    borderRadius: elementRadius(el),
    pointerEvents: "none" as const,
    ...(el.rotation ? { transform: `rotate(${el.rotation}deg)` } : {}),
  };
}

export function CanvasArea(props: CanvasAreaProps) {
  const {
    elements,
    groups,
    selectedElement,
    selectedElements,
    selectedGroup,
    showGrid,
    contextMenu,
    tooltipState,
    editingElementId,
    canvasContainerRef,
    canvasRef,
  } = props;

  const isSelected = (id: string) => id === selectedElement || selectedElements.includes(id);
  const visible = sortByZIndex(elements).filter((el) => isElementVisible(el, groups));

  return (
    <div className="min-w-0 flex-1 overflow-auto p-2">
      {/* Auto margins centre the frame while it fits and let it scroll from its left edge when it does not. */}
      <div
        ref={canvasContainerRef}
        data-testid="canvas-frame"
        className="relative mx-auto overflow-hidden border border-border shadow-2xl"
        style={{ width: 960, height: 540 }}
      >
          <div
            ref={canvasRef}
            data-testid="canvas"
            onMouseDown={props.onCanvasMouseDown}
            onContextMenu={props.onCanvasContextMenu}
            style={{
              position: "absolute",
              left: 0,
              top: 0,
              width: 1920,
              height: 1080,
              transform: "scale(0.5)",
              transformOrigin: "0 0",
              background: "#0f0e0d",
              userSelect: "none",
            }}
          >
            {showGrid && (
              <div
                style={{
                  position: "absolute",
                  inset: 0,
                  pointerEvents: "none",
                  zIndex: 9998,
                  backgroundImage: "radial-gradient(circle, rgba(255,255,255,0.06) 1px, transparent 1px)",
                  backgroundSize: "20px 20px",
                }}
              />
            )}

            {contextMenu.visible && (
              <div
                data-testid="canvas-context-menu"
                style={{
                  position: "absolute",
                  left: contextMenu.x,
                  top: contextMenu.y,
                  zIndex: 9999,
                  background: "#1c1917",
                  border: "1px solid #2e2a26",
                  borderRadius: 8,
                  padding: "4px 0",
                  minWidth: 160,
                  boxShadow: "0 8px 24px rgba(0,0,0,0.5)",
                }}
                onMouseDown={(e) => e.stopPropagation()}
              >
                {(
                  [
                    ["text", "Add Text", Type, "text-primary"],
                    ["image", "Add Image", ImageIcon, "text-emerald-400"],
                    ["shape", "Add Shape", Square, "text-violet"],
                  ] as const
                ).map(([type, label, Icon, tint]) => (
                  <Button
                    key={type}
                    variant="ghost"
                    className="w-full justify-start"
                    onClick={() => props.onAddElementAt(type, contextMenu.x, contextMenu.y)}
                  >
                    <Icon className={tint} />
                    {label}
                  </Button>
                ))}
              </div>
            )}

            {elements.length === 0 && (
              <div className="absolute inset-0 flex flex-col items-center justify-center gap-2 text-muted-foreground">
                <Settings size={48} />
                <p>Overlay Canvas</p>
                <p className="text-sm">1920 × 1080px (50% scale)</p>
                <p className="text-xs">Add elements to get started</p>
              </div>
            )}

            {visible.map((el) => (
              <ElementBox
                key={el.id}
                element={el}
                selected={isSelected(el.id)}
                lockedMember={isLockedGroupMember(el, groups)}
                editing={el.type === "text" && editingElementId === el.id}
                onElementMouseDown={props.onElementMouseDown}
                onElementDoubleClick={props.onElementDoubleClick}
                onUpdateElement={props.onUpdateElement}
                onSetEditingElementId={props.onSetEditingElementId}
              />
            ))}

            {visible.map((el) => {
              const fit = imageContainFit(el);
              if (!fit || !el.shadowColor) return null;
              return (
                <div
                  key={`shadow-${el.id}`}
                  style={{ ...rotatedOverlay(el, fit), boxShadow: elementShadow(el), zIndex: (el.zIndex ?? 0) - 1 }}
                />
              );
            })}

            {visible.map((el) => {
              const fit = imageContainFit(el);
              if (!fit || !isSelected(el.id)) return null;
              const color = isLockedGroupMember(el, groups) ? "#14b8a6" : "#2dd4bf";
              return (
                <div
                  key={`outline-${el.id}`}
                  style={{ ...rotatedOverlay(el, fit), border: `2px dashed ${color}`, boxSizing: "border-box", zIndex: 9998 }}
                />
              );
            })}

            {visible
              .filter((el) => isSelected(el.id))
              .map((el) => {
                const fit = imageContainFit(el);
                const onFit = fit && !el.rotation;
                return (
                  <SelectionHandles
                    key={`handles-${el.id}`}
                    x={onFit ? el.x + fit.x : el.x}
                    y={onFit ? el.y + fit.y : el.y}
                    width={onFit ? fit.width : el.width}
                    height={onFit ? fit.height : el.height}
                    rotation={el.rotation ?? 0}
                    onResizeStart={(e, handle) => props.onResizeMouseDown(e, el.id, handle)}
                    onRotateStart={(e) => props.onRotateMouseDown(e, el.id)}
                  />
                );
              })}

            {tooltipState.visible && (
              <div
                data-testid="position-label"
                style={{
                  position: "absolute",
                  left: tooltipState.x,
                  top: Math.max(0, tooltipState.y - 50),
                  zIndex: 10000,
                  background: "rgba(0, 0, 0, 0.85)",
                  color: "#fff",
                  padding: "8px 16px",
                  borderRadius: 8,
                  fontFamily: "monospace",
                  fontSize: 20,
                  whiteSpace: "nowrap",
                  boxShadow: "0 2px 8px rgba(0,0,0,0.5)",
                  pointerEvents: "none",
                }}
              >
                {positionLabelText(tooltipState)}
              </div>
            )}

            {selectedGroup && (
              <GroupSelectionBox
                elements={elements}
                groups={groups}
                selectedGroup={selectedGroup}
                onGroupResizeStart={props.onGroupResizeStart}
                onGroupRotateStart={props.onGroupRotateStart}
              />
            )}
        </div>
      </div>
    </div>
  );
}
