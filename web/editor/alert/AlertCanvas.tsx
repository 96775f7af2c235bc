import { ImageIcon, Square, Type } from "lucide-react";
import { useEffect, useRef, type MouseEvent } from "react";
import { Button } from "../../components/ui/button";
import { useCanvasFit } from "../canvasFit";
import { HIDDEN_MENU, type ContextMenuState } from "../canvasTypes";
import { useNoTextSelection } from "../noTextSelection";
import { elementShadow, SELECTION_COLOR } from "../elementStyle";
import { sortByZIndex } from "../overlayModel";
import type { OverlayElement } from "../overlayTypes";
import { alertCornerRadii } from "./alertElementStyle";
import { containFitRect, type Handle } from "./alertGeometry";
import {
  canvasPointOf,
  frameBox,
  menuAddPosition,
  moveInteraction,
  pressElement as pressOn,
  pressRotate as rotateFrom,
  type Interaction,
} from "./alertGestures";
import { AlertCanvasElement } from "./AlertCanvasElement";
import { AlertHandles } from "./AlertHandles";
import { newAlertElement, newAlertElementId } from "./alertRecords";
import { useNaturalSizeProbe } from "./useNaturalSizeProbe";

export interface AlertCanvasProps {
  elements: OverlayElement[];
  selectedElement: string | null;
  selectedElements: string[];
  showGrid: boolean;
  canvasWidth: number;
  canvasHeight: number;
  contextMenu: ContextMenuState;
  onContextMenu: (menu: ContextMenuState) => void;
  setElements: (update: (current: OverlayElement[]) => OverlayElement[]) => void;
  updateElement: (id: string, changes: Partial<OverlayElement>) => void;
  setSelectedElement: (id: string | null) => void;
  setSelectedElements: (ids: string[]) => void;
  /** A drag, resize or turn starts on the element; `endGesture` at the release records it. */
  startGesture: (id: string) => void;
  endGesture: () => void;
}

const MENU_ENTRIES = [
  ["text", "Add Text", Type, "text-blue-400"],
  ["image", "Add Image", ImageIcon, "text-green-400"],
  ["shape", "Add Shape", Square, "text-purple-400"],
] as const;

const canvasPoint = (box: HTMLElement | null, scale: number, e: { clientX: number; clientY: number }) =>
  canvasPointOf(box?.getBoundingClientRect(), scale, { x: e.clientX, y: e.clientY });

/** The padding around the canvas box and its border, both sides. */
const CANVAS_INSET = 2 * 32 + 2;

const rotatedStyle = (rotation: number | undefined) => (rotation ? `rotate(${rotation}deg)` : undefined);

/** The alert's layout at its own pixel size: select, move, resize and rotate elements, add them by right click. */
export function AlertCanvas(props: AlertCanvasProps) {
  const { elements, selectedElement, selectedElements, showGrid, canvasWidth, canvasHeight, contextMenu } = props;
  const { onContextMenu, setElements, updateElement, setSelectedElement, setSelectedElements, startGesture, endGesture } = props;
  const areaRef = useRef<HTMLDivElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  useNoTextSelection(boxRef);
  // Drawn at its own size, or smaller when the column has no room for it.
  const scale = useCanvasFit(areaRef, { width: canvasWidth, height: canvasHeight }, CANVAS_INSET, 1);
  const interaction = useRef<Interaction | null>(null);
  const scaleRef = useRef(scale);
  useEffect(() => {
    scaleRef.current = scale;
  }, [scale]);

  useNaturalSizeProbe(elements, updateElement);

  const isSelected = (id: string) => id === selectedElement || selectedElements.includes(id);

  const toPoint = (e: { clientX: number; clientY: number }) => canvasPoint(boxRef.current, scaleRef.current, e);

  useEffect(() => {
    const move = (e: globalThis.MouseEvent) => {
      const it = interaction.current;
      if (!it) return;
      const moved = moveInteraction(it, canvasPoint(boxRef.current, scaleRef.current, e), { x: e.clientX, y: e.clientY });
      updateElement(moved.id, moved.changes);
    };
    const up = () => {
      if (!interaction.current) return;
      interaction.current = null;
      endGesture();
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
    return () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
  }, [updateElement, endGesture]);

  const pressElement = (e: MouseEvent, id: string, handle?: Handle) => {
    e.stopPropagation();
    const sel = { selectedElement, selectedElements };
    const pressed = pressOn(elements, sel, { id, handle, point: toPoint(e), toggle: e.ctrlKey || e.metaKey, button: e.button });
    if (pressed.selection !== sel) {
      setSelectedElements(pressed.selection.selectedElements);
      setSelectedElement(pressed.selection.selectedElement);
    }
    interaction.current = pressed.interaction;
    if (pressed.interaction) startGesture(id);
  };

  const pressRotate = (e: MouseEvent, el: OverlayElement) => {
    e.stopPropagation();
    if (e.button !== 0) return;
    const rect = boxRef.current?.getBoundingClientRect();
    const corner = { x: rect?.left ?? 0, y: rect?.top ?? 0 };
    interaction.current = rotateFrom(el, corner, scaleRef.current, { x: e.clientX, y: e.clientY });
    startGesture(el.id);
  };

  const addAt = (type: string) => {
    onContextMenu(HIDDEN_MENU);
    const id = newAlertElementId();
    const { x, y } = menuAddPosition(contextMenu);
    setElements((current) => [...current, newAlertElement(type, x, y, current.length, id)]);
    setSelectedElement(id);
    setSelectedElements([]);
  };

  const ordered = sortByZIndex(elements);
  const layers = elements.map((el) => ({ el, fit: el.type === "image" ? containFitRect(el) : null }));

  return (
    <div ref={areaRef} className="min-h-0 min-w-0 flex-1 overflow-auto" data-testid="alert-canvas-area">
      <div className="flex min-h-full w-max min-w-full p-8">
        <div
          className="relative m-auto shrink-0"
          style={{ width: canvasWidth * scale, height: canvasHeight * scale }}
          onContextMenu={(e) => {
            e.preventDefault();
            onContextMenu({ visible: true, ...toPoint(e) });
          }}
        >
          <div
            ref={boxRef}
            data-testid="alert-canvas"
            className="absolute top-0 left-0 border border-border bg-black/50 select-none"
            style={{ width: canvasWidth, height: canvasHeight, transform: scale !== 1 ? `scale(${scale})` : undefined, transformOrigin: "0 0" }}
            onMouseDown={() => {
              setSelectedElement(null);
              setSelectedElements([]);
              onContextMenu(HIDDEN_MENU);
            }}
          >
            {showGrid && (
              <div
                className="pointer-events-none absolute inset-0 opacity-20"
                style={{ backgroundImage: "radial-gradient(circle, rgba(255,255,255,0.06) 1px, transparent 1px)", backgroundSize: "20px 20px" }}
              />
            )}
            {ordered.map((el) => (
              <AlertCanvasElement
                key={el.id}
                element={el}
                selected={isSelected(el.id)}
                ringWidth={2 / scale}
                onMouseDown={pressElement}
                onUpdate={updateElement}
              />
            ))}
            {layers.map(({ el, fit }) =>
              fit && el.shadowColor ? (
                <div
                  key={`shadow-${el.id}`}
                  className="pointer-events-none absolute"
                  style={{
                    left: el.x + fit.visibleX,
                    top: el.y + fit.visibleY,
                    width: fit.visibleW,
                    height: fit.visibleH,
                    boxShadow: elementShadow(el),
                    borderRadius: alertCornerRadii(el),
                    zIndex: (el.zIndex ?? 0) - 1,
                    transform: rotatedStyle(el.rotation),
                  }}
                />
              ) : null,
            )}
            {layers.map(({ el, fit }) =>
              fit && isSelected(el.id) ? (
                <div
                  key={`outline-${el.id}`}
                  className="pointer-events-none absolute"
                  style={{
                    left: el.x + fit.visibleX,
                    top: el.y + fit.visibleY,
                    width: fit.visibleW,
                    height: fit.visibleH,
                    border: `${2 / scale}px dashed ${SELECTION_COLOR}`,
                    borderRadius: alertCornerRadii(el),
                    zIndex: 9998,
                    transform: rotatedStyle(el.rotation),
                  }}
                />
              ) : null,
            )}
            {layers.map(({ el, fit }) => {
              if (!isSelected(el.id)) return null;
              return (
                <AlertHandles
                  key={`handles-${el.id}`}
                  box={frameBox(el, fit)}
                  scale={scale}
                  onResizeStart={(e, handle) => pressElement(e, el.id, handle)}
                  onRotateStart={(e) => pressRotate(e, el)}
                />
              );
            })}
          </div>
          {contextMenu.visible && (
            <div
              data-testid="alert-context-menu"
              className="absolute z-50 flex min-w-40 flex-col rounded-lg border border-border bg-card p-1 shadow-lg"
              style={{ left: contextMenu.x * scale, top: contextMenu.y * scale }}
              onMouseDown={(e) => e.stopPropagation()}
            >
              {MENU_ENTRIES.map(([type, label, Icon, tint]) => (
                <Button key={type} variant="ghost" size="sm" className="justify-start" onClick={() => addAt(type)}>
                  <Icon className={tint} />
                  {label}
                </Button>
              ))}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
