import type { CSSProperties } from "react";
import { DEFAULT_FONT_FAMILY } from "./overlayModel";
import type { OverlayElement } from "./overlayTypes";

/** Opacity in the preview: percentages above 1 are divided by 100, nonsense draws opaque. */
export function previewOpacity(value: unknown): number {
  if (value === undefined || value === null) return 1;
  const n = typeof value === "number" ? value : Number(value);
  if (Number.isNaN(n)) return 1;
  return n > 1 ? n / 100 : n;
}

/** Declarations of a style text with their names as written (hyphenated). */
export function previewDeclarations(style: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (typeof style !== "string") return out;
  for (const piece of style.split(";")) {
    const colon = piece.indexOf(":");
    if (colon < 0) continue;
    const name = piece.slice(0, colon).trim();
    if (!name) continue;
    out[name] = piece.slice(colon + 1).trim();
  }
  return out;
}

export function previewShapeFill(el: OverlayElement): string | undefined {
  if (el.useGradient === true && el.gradientStart && el.gradientEnd) {
    return `linear-gradient(${el.gradientAngle ?? 45}deg, ${el.gradientStart}, ${el.gradientEnd})`;
  }
  return el.backgroundColor ?? el.fillColor;
}

/** Border width and colour: the preview's own fields, else the ones the editors write. */
function previewBorder(el: OverlayElement): string {
  if (el.strokeWidth !== undefined || el.strokeColor !== undefined) {
    return `${el.strokeWidth ?? 0}px solid ${el.strokeColor ?? "transparent"}`;
  }
  if (el.borderColor) return `${el.borderWidth ?? 0}px solid ${el.borderColor}`;
  return "0px solid transparent";
}

function corner(own: number | undefined, all: number | undefined): string {
  return `${own ?? all ?? 0}px`;
}

/** The positioned box of one element in a preview drawn at `scale`. */
export function previewBoxStyle(el: OverlayElement, scale: number): CSSProperties {
  const style: CSSProperties = {
    position: "absolute",
    left: el.x * scale,
    top: el.y * scale,
    width: el.width * scale,
    height: el.height * scale,
    transform: `rotate(${el.rotation ?? 0}deg)`,
    opacity: previewOpacity(el.opacity),
    zIndex: el.zIndex ?? 0,
    overflow: "hidden",
    boxSizing: "border-box",
    borderRadius: [
      corner(el.borderRadiusTL, el.borderRadius),
      corner(el.borderRadiusTR, el.borderRadius),
      corner(el.borderRadiusBR, el.borderRadius),
      corner(el.borderRadiusBL, el.borderRadius),
    ].join(" "),
    border: previewBorder(el),
  };
  if (el.shadowColor && (el.shadowBlur || el.shadowOffsetX || el.shadowOffsetY)) {
    style.boxShadow = `${el.shadowOffsetX ?? 0}px ${el.shadowOffsetY ?? 0}px ${el.shadowBlur ?? 0}px ${el.shadowColor}`;
  }
  if (el.type === "shape") style.background = previewShapeFill(el) ?? "transparent";
  else if (el.type === "browser") style.background = "#000";
  else if (el.type !== "text" && el.type !== "image") style.background = el.fillColor ?? "transparent";
  return style;
}

/** The inner text block of a text element in the preview. */
export function previewTextStyle(el: OverlayElement, scale: number): CSSProperties {
  const decl = previewDeclarations(el.style);
  const align = el.textAlign ?? decl["text-align"] ?? "center";
  return {
    width: "100%",
    height: "100%",
    display: "flex",
    alignItems: "center",
    justifyContent: align === "center" ? "center" : align === "right" ? "flex-end" : "flex-start",
    textAlign: align as CSSProperties["textAlign"],
    padding: 8 * scale,
    boxSizing: "border-box",
    fontSize: (el.fontSize ?? 24) * scale,
    fontFamily: el.fontFamily ?? DEFAULT_FONT_FAMILY,
    fontWeight: (el.fontWeight ?? decl["font-weight"] ?? "normal") as CSSProperties["fontWeight"],
    color: el.color ?? decl.color ?? "#ffffff",
    textShadow: decl["text-shadow"] ?? "none",
    whiteSpace: "pre-wrap",
    wordBreak: "break-word",
    overflow: "hidden",
  };
}

/** Where the uncropped picture of an image element is drawn, relative to its box. */
export function previewImageStyle(el: OverlayElement, scale: number): CSSProperties {
  const cropTop = el.cropTop ?? 0;
  const cropBottom = el.cropBottom ?? 0;
  const cropLeft = el.cropLeft ?? 0;
  const cropRight = el.cropRight ?? 0;
  return {
    position: "absolute",
    top: -cropTop * scale,
    left: -cropLeft * scale,
    width: (el.width + cropLeft + cropRight) * scale,
    height: (el.height + cropTop + cropBottom) * scale,
    objectFit: "cover",
  };
}

const ASSET_PATH = /^\/api\/assets\/([^/]+)\//;

/**
 * The picture address of an image element in the preview: its asset id, its
 * image URL, else the `src` the editors write (an asset path or a web address).
 */
export function previewImageSource(el: OverlayElement, assetUrl: (id: string) => string): string | undefined {
  if (el.imageFileId) return assetUrl(el.imageFileId);
  if (el.imageUrl) return el.imageUrl;
  if (el.src) {
    const m = ASSET_PATH.exec(el.src);
    return m ? assetUrl(decodeURIComponent(m[1])) : el.src;
  }
  return undefined;
}

/** The address shown by a browser element: its `url`, else the editors' `browserUrl`. */
export function previewBrowserLabel(el: OverlayElement): string {
  return el.url || el.browserUrl || "Browser source";
}
