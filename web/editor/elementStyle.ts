import type { CSSProperties } from "react";
import { DEFAULT_FONT_FAMILY, defaultTextStyle, parseStyleText, textStrokeShadow } from "./overlayModel";
import type { OverlayElement } from "./overlayTypes";

export const SELECTION_COLOR = "#2dd4bf";
export const LOCKED_SELECTION_COLOR = "#14b8a6";

type StyleRecord = Record<string, string | number | undefined>;

/** The element's own box shadow, or undefined without a shadow colour. */
export function elementShadow(el: OverlayElement): string | undefined {
  if (!el.shadowColor) return undefined;
  return `${el.shadowOffsetX ?? 0}px ${el.shadowOffsetY ?? 0}px ${el.shadowBlur ?? 0}px ${el.shadowSpread ?? 0}px ${el.shadowColor}`;
}

/** Corner radii as CSS, or undefined when the element sets none. */
export function elementRadius(el: OverlayElement): string | undefined {
  const corners = [el.borderRadiusTL, el.borderRadiusTR, el.borderRadiusBR, el.borderRadiusBL];
  if (corners.some((c) => c !== undefined)) {
    return corners.map((c) => `${c ?? el.borderRadius ?? 0}px`).join(" ");
  }
  return el.borderRadius ? `${el.borderRadius}px` : undefined;
}

export function shapeFill(el: OverlayElement): string {
  if (el.useGradient === true && el.gradientStart && el.gradientEnd) {
    return `linear-gradient(${el.gradientAngle ?? 45}deg, ${el.gradientStart}, ${el.gradientEnd})`;
  }
  return el.backgroundColor ?? "#ff6b6b";
}

const BORDER_KEY = /^border(Top|Right|Bottom|Left)?(Width|Style|Color)?$/;

export interface ElementStyleState {
  selected: boolean;
  lockedMember: boolean;
  /** The element is an image drawn with its contain fit (see imageContainFit). */
  fitted: boolean;
  /** Width of the selection ring in canvas pixels (2 at half size, more when the canvas is drawn smaller). */
  ringWidth?: number;
}

/**
 * The canvas style of one element box. The element's own fields are written
 * after its style text; fields it leaves unset let the style text show through.
 */
export function buildElementStyle(el: OverlayElement, { selected, lockedMember, fitted, ringWidth = 2 }: ElementStyleState): CSSProperties {
  const style: StyleRecord = {
    ...parseStyleText(el.type === "text" && !el.style ? defaultTextStyle : el.style),
  };

  const boxed = el.type === "shape" || el.type === "browser" || el.type === "alert" || (el.type === "image" && !!el.src);
  if (el.type === "shape") style.background = shapeFill(el);
  else if (el.type === "image" && el.src) {
    if (el.backgroundColor) style.background = el.backgroundColor;
    style.overflow = "hidden";
  } else if (el.type === "browser") style.background = el.backgroundColor ?? "#000";
  else if (el.type === "alert") style.background = el.backgroundColor ?? "transparent";

  if (boxed && el.borderColor) {
    for (const key of Object.keys(style)) if (BORDER_KEY.test(key)) delete style[key];
    style.border = `${el.borderWidth ?? 0}px solid ${el.borderColor}`;
  }

  const own = elementShadow(el);
  if (fitted) style.boxShadow = "none";
  else if (selected) {
    const ring = `0 0 0 ${ringWidth}px ${lockedMember ? LOCKED_SELECTION_COLOR : SELECTION_COLOR}`;
    style.boxShadow = ring + (own ? `, ${own}` : "");
  }
  else style.boxShadow = own ?? "none";

  if (fitted) {
    for (const key of Object.keys(style)) if (BORDER_KEY.test(key)) delete style[key];
    style.border = "none";
    style.outline = "none";
  }

  style.fontFamily = el.fontFamily || DEFAULT_FONT_FAMILY;
  style.fontSize = el.fontSize ? `${el.fontSize}px` : "24px";
  if (el.color) style.color = el.color;
  if (el.textStrokeWidth) style.textShadow = textStrokeShadow(el.textStrokeWidth, el.textStrokeColor || "#000");
  const radius = elementRadius(el);
  if (radius) style.borderRadius = radius;
  if (el.opacity !== undefined) style.opacity = el.opacity / 100;
  if (el.padding !== undefined) style.padding = `${el.padding}px`;

  // Geometry last: a style text cannot move the box off its recorded place.
  style.position = "absolute";
  style.left = el.x;
  style.top = el.y;
  style.width = el.width;
  style.height = el.height;
  style.zIndex = el.zIndex ?? 0;
  style.transform = el.rotation ? `rotate(${el.rotation}deg)` : undefined;
  if (style.transform === undefined) delete style.transform;
  return style as CSSProperties;
}
