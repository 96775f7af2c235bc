import { useRef, type MouseEvent, type ReactNode, type RefObject } from "react";
import { useCanvasFit, MAX_CANVAS_SCALE } from "./canvasFit";
import { imageContainFit } from "./canvasGeometry";
import type { ContainFit } from "./containFit";
import { CanvasContextMenu, CanvasGrid, EmptyCanvasNotice, PositionLabel } from "./CanvasOverlays";
import type { ContextMenuState, HandleKey, TooltipState } from "./canvasTypes";
import { CANVAS_SCALE_ATTRIBUTE } from "./canvasPoint";
import type { SelectionView } from "./editorActions";
import { ElementBox } from "./ElementBox";
import { elementRadius, elementShadow } from "./elementStyle";
import { GroupSelectionBox } from "./GroupSelectionBox";
import { useNoTextSelection } from "./noTextSelection";
import { isElementVisible, isLockedGroupMember, sortByZIndex } from "./overlayModel";
import { CANVAS_HEIGHT, CANVAS_WIDTH, type OverlayElement } from "./overlayTypes";
import { SelectionHandles } from "./SelectionHandles";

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
  /** Shown over the canvas instead of the empty-canvas notice (loading, a failed load). */
  notice?: ReactNode;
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

const CANVAS = { width: CANVAS_WIDTH, height: CANVAS_HEIGHT };
const FRAME_BORDER = 1;
const COLUMN_PADDING = 8;

/**
 * The editor's drawing surface. The canvas is drawn at half size, or smaller so that
 * all of it fits its column; the frame states the scale (see toCanvasPoint). Menus,
 * notices and the grid are drawn at full size over the scaled drawing.
 */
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
  const columnRef = useRef<HTMLDivElement>(null);
  useNoTextSelection(canvasRef);
  const scale = useCanvasFit(columnRef, CANVAS, 2 * (COLUMN_PADDING + FRAME_BORDER));
  // Selection marks keep their size on screen however small the canvas is drawn.
  const uiScale = Math.max(1, MAX_CANVAS_SCALE / scale);
  const width = CANVAS_WIDTH * scale;
  const height = CANVAS_HEIGHT * scale;

  const isSelected = (id: string) => id === selectedElement || selectedElements.includes(id);
  const visible = sortByZIndex(elements).filter((el) => isElementVisible(el, groups));

  return (
    // The canvas always fits, so the column never scrolls: a label or menu near an edge is cut
    // rather than adding a scroll bar that would change the room and the scale mid-gesture.
    <div ref={columnRef} data-testid="canvas-column" className="min-w-0 flex-1 overflow-hidden" style={{ padding: COLUMN_PADDING }}>
      {/* The holder carries what is drawn at full size; auto margins centre it in the column. */}
      <div className="relative mx-auto" style={{ width: width + 2 * FRAME_BORDER, height: height + 2 * FRAME_BORDER }}>
        <div
          ref={canvasContainerRef}
          data-testid="canvas-frame"
          {...{ [CANVAS_SCALE_ATTRIBUTE]: scale }}
          className="relative overflow-hidden border border-border shadow-2xl"
          style={{ width: width + 2 * FRAME_BORDER, height: height + 2 * FRAME_BORDER, borderWidth: FRAME_BORDER }}
        >
          <div
            ref={canvasRef}
            data-testid="canvas"
            // The kit's class, not an inline style: WebKit knows only the prefixed property.
            className="select-none"
            onMouseDown={props.onCanvasMouseDown}
            onContextMenu={props.onCanvasContextMenu}
            style={{
              position: "absolute",
              left: 0,
              top: 0,
              width: CANVAS_WIDTH,
              height: CANVAS_HEIGHT,
              transform: `scale(${scale})`,
              transformOrigin: "0 0",
              background: "#0f0e0d",
            }}
          >
            {visible.map((el) => (
              <ElementBox
                key={el.id}
                element={el}
                selected={isSelected(el.id)}
                lockedMember={isLockedGroupMember(el, groups)}
                editing={el.type === "text" && editingElementId === el.id}
                ringWidth={2 * uiScale}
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
                  style={{ ...rotatedOverlay(el, fit), border: `${2 * uiScale}px dashed ${color}`, boxSizing: "border-box", zIndex: 9998 }}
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
                    uiScale={uiScale}
                    onResizeStart={(e, handle) => props.onResizeMouseDown(e, el.id, handle)}
                    onRotateStart={(e) => props.onRotateMouseDown(e, el.id)}
                  />
                );
              })}

            {selectedGroup && (
              <GroupSelectionBox
                elements={elements}
                groups={groups}
                selectedGroup={selectedGroup}
                uiScale={uiScale}
                onGroupResizeStart={props.onGroupResizeStart}
                onGroupRotateStart={props.onGroupRotateStart}
              />
            )}
          </div>
          {showGrid && <CanvasGrid scale={scale} />}
        </div>

        {props.notice ? (
          <div data-testid="canvas-notice" className="absolute inset-0 z-10 flex flex-col items-center justify-center gap-2 px-2 text-center text-sm text-muted-foreground">
            {props.notice}
          </div>
        ) : (
          elements.length === 0 && <EmptyCanvasNotice scale={scale} />
        )}
        {contextMenu.visible && (
          <CanvasContextMenu menu={contextMenu} scale={scale} inset={FRAME_BORDER} width={width} height={height} onAdd={props.onAddElementAt} />
        )}
        {tooltipState.visible && <PositionLabel tooltip={tooltipState} scale={scale} inset={FRAME_BORDER} width={width} />}
      </div>
    </div>
  );
}
