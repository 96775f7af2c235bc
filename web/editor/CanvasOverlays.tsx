// What the canvas shows at full size over its scaled drawing: the grid, the right-click
// menu, the empty-canvas notice and the drag label. Positions are screen pixels inside the
// frame's holder; canvas points are converted with the scale the canvas is drawn at.
import { Image as ImageIcon, Settings, Square, Type } from "lucide-react";
import { Button } from "../components/ui/button";
import type { ContextMenuState, TooltipState } from "./canvasTypes";
import { gridStep } from "./canvasFit";
import { positionLabelText } from "./canvasGeometry";

/** Dots at every grid step, drawn in screen pixels so that they stay visible at any scale. */
export function CanvasGrid({ scale }: { scale: number }) {
  const tile = gridStep(scale) * scale;
  return (
    <div
      data-testid="canvas-grid"
      style={{
        position: "absolute",
        inset: 0,
        pointerEvents: "none",
        zIndex: 1,
        backgroundImage: "radial-gradient(circle at 1px 1px, rgba(255,255,255,0.28) 1px, transparent 1.5px)",
        backgroundSize: `${tile}px ${tile}px`,
        backgroundPosition: "-1px -1px",
      }}
    />
  );
}

// Room the menu takes on screen, to keep it inside the canvas near its right and bottom edges.
const MENU_WIDTH = 168;
const MENU_HEIGHT = 112;

export interface CanvasContextMenuProps {
  menu: ContextMenuState;
  scale: number;
  /** Frame border and the size of the canvas on screen. */
  inset: number;
  width: number;
  height: number;
  onAdd: (type: "text" | "image" | "shape", x: number, y: number) => void;
}

export function CanvasContextMenu({ menu, scale, inset, width, height, onAdd }: CanvasContextMenuProps) {
  const left = Math.max(0, Math.min(inset + menu.x * scale, inset + width - MENU_WIDTH));
  const top = Math.max(0, Math.min(inset + menu.y * scale, inset + height - MENU_HEIGHT));
  return (
    <div
      data-testid="canvas-context-menu"
      className="absolute z-20 flex min-w-40 flex-col rounded-lg border border-border bg-popover py-1 shadow-xl"
      style={{ left, top }}
      onMouseDown={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.preventDefault()}
    >
      {(
        [
          ["text", "Add Text", Type, "text-primary"],
          ["image", "Add Image", ImageIcon, "text-emerald-400"],
          ["shape", "Add Shape", Square, "text-violet"],
        ] as const
      ).map(([type, label, Icon, tint]) => (
        <Button key={type} variant="ghost" className="w-full justify-start rounded-none" onClick={() => onAdd(type, menu.x, menu.y)}>
          <Icon className={tint} />
          {label}
        </Button>
      ))}
    </div>
  );
}

export function EmptyCanvasNotice({ scale }: { scale: number }) {
  // Where the canvas is drawn small, the icon gives its room to the text.
  const roomy = 1080 * scale >= 200;
  return (
    <div
      data-testid="empty-canvas-notice"
      className="pointer-events-none absolute inset-0 z-10 flex flex-col items-center justify-center gap-1 px-2 text-center text-muted-foreground"
    >
      {roomy && <Settings size={40} />}
      <p className="text-sm font-medium">Overlay Canvas</p>
      <p className="text-xs">{`1920 × 1080px (${Math.round(scale * 100)}% scale)`}</p>
      <p className="text-xs">Right-click the canvas or use + in the Elements panel to add an element</p>
    </div>
  );
}

// About the label's width on screen, to keep it over the canvas near the right edge.
const LABEL_WIDTH = 250;

export function PositionLabel({ tooltip, scale, inset, width }: { tooltip: TooltipState; scale: number; inset: number; width: number }) {
  return (
    <div
      data-testid="position-label"
      className="pointer-events-none absolute z-20 rounded-md px-2 py-1 font-mono text-xs whitespace-nowrap text-white shadow-md"
      style={{
        left: Math.max(0, Math.min(inset + tooltip.x * scale, inset + width - LABEL_WIDTH)),
        top: Math.max(0, inset + tooltip.y * scale - 28),
        background: "rgba(0, 0, 0, 0.85)",
      }}
    >
      {positionLabelText(tooltip)}
    </div>
  );
}
