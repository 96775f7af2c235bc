import type { CSSProperties, MouseEvent } from "react";
import { rotatedCursor } from "./canvasGeometry";
import type { HandleKey } from "./canvasTypes";

export interface SelectionHandlesProps {
  x: number;
  y: number;
  width: number;
  height: number;
  rotation?: number;
  onResizeStart: (e: MouseEvent, handle: HandleKey) => void;
  onRotateStart?: (e: MouseEvent) => void;
  color?: string;
  size?: number;
  showRotate?: boolean;
  /**
   * Canvas pixels per pixel at half size: above 1 while the canvas is drawn smaller,
   * so that squares, knob and stem keep their size on screen.
   */
  uiScale?: number;
}

export function SelectionHandles({
  x,
  y,
  width,
  height,
  rotation = 0,
  onResizeStart,
  onRotateStart,
  color = "#2dd4bf",
  size: baseSize = 12,
  showRotate = true,
  uiScale = 1,
}: SelectionHandlesProps) {
  const size = baseSize * uiScale;
  const stem = 20 * uiScale;
  const half = size / 2;
  const squares: Array<[HandleKey, number, number, string]> = [
    ["nw", -half, -half, "nw-resize"],
    ["ne", width - half, -half, "ne-resize"],
    ["sw", -half, height - half, "sw-resize"],
    ["se", width - half, height - half, "se-resize"],
    ["n", width / 2 - half, -half, "n-resize"],
    ["s", width / 2 - half, height - half, "s-resize"],
    ["e", width - half, height / 2 - half, "e-resize"],
    ["w", -half, height / 2 - half, "w-resize"],
  ];
  const look: CSSProperties = {
    position: "absolute",
    width: size,
    height: size,
    background: color,
    border: `${2 * uiScale}px solid white`,
    borderRadius: 2,
    pointerEvents: "auto",
    boxSizing: "border-box",
  };
  return (
    <div
      data-testid="selection-handles"
      style={{
        position: "absolute",
        left: x,
        top: y,
        width,
        height,
        pointerEvents: "none",
        zIndex: 100,
        ...(rotation ? { transform: `rotate(${rotation}deg)` } : {}),
      }}
    >
      {squares.map(([key, left, top, cursor]) => (
        <div
          key={key}
          data-handle={key}
          style={{ ...look, left, top, cursor: rotatedCursor(cursor, rotation) }}
          onMouseDown={(e) => {
            e.stopPropagation();
            onResizeStart(e, key);
          }}
        />
      ))}
      {showRotate && onRotateStart && (
        <>
          <div
            style={{ position: "absolute", left: width / 2, top: -stem - half, width: uiScale, height: stem, background: color, zIndex: 99, pointerEvents: "none" }}
          />
          <div
            data-handle="rotate"
            style={{ ...look, left: width / 2 - half, top: -stem - size, borderRadius: "50%", cursor: "grab" }}
            onMouseDown={(e) => {
              e.stopPropagation();
              onRotateStart(e);
            }}
          />
        </>
      )}
    </div>
  );
}
