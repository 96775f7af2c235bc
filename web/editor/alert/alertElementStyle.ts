import type { CSSProperties } from "react";
import { DEFAULT_FONT_FAMILY, defaultTextStyle, parseStyleText, textStrokeShadow } from "../overlayModel";
import type { OverlayElement } from "../overlayTypes";
import { elementShadow, SELECTION_COLOR } from "../elementStyle";

type StyleRecord = Record<string, string | number | undefined>;

const BORDER_KEY = /^border(Top|Right|Bottom|Left)?(Width|Style|Color)?$/;

/** A shape's fill on the alert canvas: an angle of 0 counts as unset and draws at 45°. */
export function alertShapeFill(el: OverlayElement): string {
  if (el.useGradient && el.gradientStart && el.gradientEnd) {
    return `linear-gradient(${el.gradientAngle || 45}deg, ${el.gradientStart}, ${el.gradientEnd})`;
  }
  return el.backgroundColor || "#ff6b6b";
}

/** Corner radii top-left, top-right, bottom-right, bottom-left; each falls back to the common radius, then 0. */
export function alertCornerRadii(el: OverlayElement): string {
  return [el.borderRadiusTL, el.borderRadiusTR, el.borderRadiusBR, el.borderRadiusBL].map((c) => `${c ?? el.borderRadius ?? 0}px`).join(" ");
}

/**
 * The box style of one element on the alert canvas, built in layers: the style text,
 * the type's fill and border, the shadow or selection ring, then the element's own
 * text and corner fields. Colour and text shadow always come from the element.
 */
export function alertElementStyle(
  el: OverlayElement,
  { selected, fitted, ringWidth = 2 }: { selected: boolean; fitted: boolean; ringWidth?: number },
): CSSProperties {
  const style: StyleRecord = { ...parseStyleText(el.type === "text" && !el.style ? defaultTextStyle : el.style) };

  let ownBorder: string | undefined;
  if (el.type === "shape") {
    style.background = alertShapeFill(el);
    if (el.borderColor) ownBorder = `${el.borderWidth ?? 0}px solid ${el.borderColor}`;
  } else if (el.type === "image" && el.src) {
    style.overflow = "hidden";
  }

  const shadow = elementShadow(el);
  style.boxShadow = fitted ? "none" : selected ? `0 0 0 ${ringWidth}px ${SELECTION_COLOR}` : (shadow ?? "none");

  style.outline = fitted ? "none" : undefined;
  if (fitted || ownBorder) for (const key of Object.keys(style)) if (BORDER_KEY.test(key)) delete style[key];
  if (fitted) style.border = "none";
  else if (ownBorder) style.border = ownBorder;

  style.fontFamily = el.fontFamily || DEFAULT_FONT_FAMILY;
  style.fontSize = el.fontSize ? `${el.fontSize}px` : "24px";
  style.color = el.color || undefined;
  style.textShadow = el.textStrokeWidth ? textStrokeShadow(el.textStrokeWidth, el.textStrokeColor || "#000") : undefined;
  style.borderRadius = alertCornerRadii(el);
  if (el.opacity !== undefined) style.opacity = el.opacity / 100;

  style.position = "absolute";
  style.left = el.x;
  style.top = el.y;
  style.width = el.width;
  style.height = el.height;
  style.zIndex = el.zIndex ?? 0;
  if (el.rotation) style.transform = `rotate(${el.rotation}deg)`;
  else delete style.transform;
  for (const key of Object.keys(style)) if (style[key] === undefined) delete style[key];
  return style as CSSProperties;
}
