import { RotateCw } from "lucide-react";
import type { CSSProperties, MouseEvent } from "react";
import type { Handle } from "./alertGeometry";

const HANDLES: ReadonlyArray<[Handle, number, number]> = [
  ["nw", 0, 0],
  ["n", 0.5, 0],
  ["ne", 1, 0],
  ["w", 0, 0.5],
  ["e", 1, 0.5],
  ["sw", 0, 1],
  ["s", 0.5, 1],
  ["se", 1, 1],
];

export interface FrameBox {
  x: number;
  y: number;
  width: number;
  height: number;
  rotation: number;
}

export interface AlertHandlesProps {
  box: FrameBox;
  /** Canvas pixels per screen pixel are 1 / scale: handles keep their screen size. */
  scale: number;
  onResizeStart: (e: MouseEvent, handle: Handle) => void;
  onRotateStart: (e: MouseEvent) => void;
}

/** The frame of a selected element: eight resize squares and the rotation knob above it. */
export function AlertHandles({ box, scale, onResizeStart, onRotateStart }: AlertHandlesProps) {
  const square = 8 / scale;
  const knob = 16 / scale;
  const frame: CSSProperties = {
    position: "absolute",
    left: box.x,
    top: box.y,
    width: box.width,
    height: box.height,
    zIndex: 9999,
    pointerEvents: "none",
    transform: box.rotation ? `rotate(${box.rotation}deg)` : undefined,
  };
  return (
    <div style={frame} data-testid="alert-handles">
      {HANDLES.map(([handle, fx, fy]) => (
        <div
          key={handle}
          data-handle={handle}
          className="absolute bg-primary"
          style={{
            left: fx * box.width - square / 2,
            top: fy * box.height - square / 2,
            width: square,
            height: square,
            cursor: `${handle}-resize`,
            pointerEvents: "auto",
          }}
          onMouseDown={(e) => onResizeStart(e, handle)}
        />
      ))}
      <div
        data-handle="rotate"
        className="absolute flex items-center justify-center rounded-full bg-primary text-primary-foreground"
        style={{ left: box.width / 2 - knob / 2, top: -24 / scale, width: knob, height: knob, cursor: "grab", pointerEvents: "auto" }}
        onMouseDown={onRotateStart}
      >
        <RotateCw style={{ width: 10 / scale, height: 10 / scale }} />
      </div>
    </div>
  );
}
