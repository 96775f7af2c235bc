// Types the canvases, their gestures and the editors' stores share with the views.

/** A resize handle, by compass direction on the unrotated box. */
export type HandleKey = "nw" | "ne" | "sw" | "se" | "n" | "s" | "e" | "w";

/** A canvas's right-click menu: shown or not, and its top-left corner in canvas pixels. */
export interface ContextMenuState {
  visible: boolean;
  x: number;
  y: number;
}

/** The position label shown while an element is dragged. */
export interface TooltipState {
  visible: boolean;
  x: number;
  y: number;
  w: number;
  h: number;
}

export const HIDDEN_MENU: ContextMenuState = { visible: false, x: 0, y: 0 };
export const HIDDEN_TOOLTIP: TooltipState = { visible: false, x: 0, y: 0, w: 0, h: 0 };
