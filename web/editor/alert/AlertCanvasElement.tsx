import { ImageIcon } from "lucide-react";
import type { MouseEvent } from "react";
import { CanvasImage } from "../CanvasImage";
import type { OverlayElement } from "../overlayTypes";
import { alertElementStyle } from "./alertElementStyle";
import { containFitRect } from "./alertGeometry";

type StoreSize = (id: string, changes: Partial<OverlayElement>) => void;

export interface AlertCanvasElementProps {
  element: OverlayElement;
  selected: boolean;
  /** Width of the selection ring in canvas pixels (2 screen pixels on a scaled canvas). */
  ringWidth: number;
  onMouseDown: (e: MouseEvent, id: string) => void;
  onUpdate: StoreSize;
}

/** One element box on the alert canvas; hidden elements are drawn like the rest. */
export function AlertCanvasElement({ element, selected, ringWidth, onMouseDown, onUpdate }: AlertCanvasElementProps) {
  const fit = element.type === "image" ? containFitRect(element) : null;
  let content = null;
  if (element.type === "text") content = element.content || "Text";
  else if (element.type === "image") {
    content = element.src ? (
      <CanvasImage element={element} logTag="[AlertEditor]" alt="" logResolved onUpdate={onUpdate} />
    ) : (
      <div className="flex size-full items-center justify-center">
        <ImageIcon className="size-8 text-white" />
      </div>
    );
  }
  return (
    <div
      data-testid="alert-element"
      data-element-id={element.id}
      data-selected={selected ? "true" : undefined}
      style={alertElementStyle(element, { selected, fitted: fit !== null, ringWidth })}
      onMouseDown={(e) => onMouseDown(e, element.id)}
    >
      {content}
    </div>
  );
}
