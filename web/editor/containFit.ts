import type { OverlayElement } from "./overlayTypes";

/**
 * Where a picture shown whole sits in its element's box: the rectangle it covers
 * (relative to the box) and where the whole, uncropped picture is drawn inside that
 * rectangle. Crops count in pixels of the picture.
 */
export interface ContainFit {
  x: number;
  y: number;
  width: number;
  height: number;
  imgLeft: number;
  imgTop: number;
  fullDisplayW: number;
  fullDisplayH: number;
}

/** A picture is drawn whole when its fit is "contain" or unset (a stored null counts as unset). */
export function fitsWhole(el: Pick<OverlayElement, "objectFit">): boolean {
  return el.objectFit == null || el.objectFit === "contain";
}

/**
 * The contain fit of an image element, shared by both editors' canvases. Null when the
 * element is not drawn that way: not an image with a source, another fit, no natural
 * size yet, or a box without a positive width and height (it has no ratio to fit).
 */
export function containFit(el: OverlayElement): ContainFit | null {
  if (el.type !== "image" || !el.src || !fitsWhole(el)) return null;
  const nw = el.naturalWidth;
  const nh = el.naturalHeight;
  if (!nw || !nh) return null;
  if (!(el.width > 0) || !(el.height > 0)) return null;
  const cropLeft = el.cropLeft ?? 0;
  const cropRight = el.cropRight ?? 0;
  const cropTop = el.cropTop ?? 0;
  const cropBottom = el.cropBottom ?? 0;
  const vw = Math.max(1, nw - cropLeft - cropRight);
  const vh = Math.max(1, nh - cropTop - cropBottom);
  const r = vw / vh;
  let x = 0;
  let y = 0;
  let w: number;
  let h: number;
  if (r > el.width / el.height) {
    w = el.width;
    h = el.width / r;
    y = (el.height - h) / 2;
  } else {
    h = el.height;
    w = el.height * r;
    x = (el.width - w) / 2;
  }
  const s = w / vw;
  return { x, y, width: w, height: h, imgLeft: -cropLeft * s, imgTop: -cropTop * s, fullDisplayW: nw * s, fullDisplayH: nh * s };
}
