import { useEffect, useEffectEvent, useRef, type SyntheticEvent } from "react";
import { useAssetUrl } from "../audio/assetProxy";
import { containFit } from "./containFit";
import { appendEditorLog } from "./editorLog";
import { elementRadius } from "./elementStyle";
import type { OverlayElement } from "./overlayTypes";

export interface CanvasImageProps {
  /** An image element with a source. */
  element: OverlayElement;
  /** Whose lines the editor log gets: the overlay canvas's, or the alert editor's. */
  logTag?: "[CanvasArea]" | "[AlertEditor]";
  /** The element's name unless given. */
  alt?: string;
  /** Log a loaded picture's address as the web view resolved it, not as given. */
  logResolved?: boolean;
  /** Told the picture's natural size when it differs from the element's. */
  onUpdate: (id: string, patch: Partial<OverlayElement>) => void;
}

/**
 * The picture of an image element on either editor's canvas: drawn whole inside the part
 * of the box it covers (crops in picture pixels), or, until its natural size is known or
 * with another fit, stretched over the box enlarged by the crops.
 */
export function CanvasImage({ element, logTag = "[CanvasArea]", alt = element.name, logResolved = false, onUpdate }: CanvasImageProps) {
  const url = useAssetUrl(element.src);
  const ref = useRef<HTMLImageElement>(null);
  const fit = containFit(element);

  const reportSize = (img: HTMLImageElement) => {
    if (!img.naturalWidth || !img.naturalHeight) return;
    if (img.naturalWidth !== element.naturalWidth || img.naturalHeight !== element.naturalHeight) {
      onUpdate(element.id, { naturalWidth: img.naturalWidth, naturalHeight: img.naturalHeight });
    }
  };
  const reportCachedSize = useEffectEvent(() => {
    const img = ref.current;
    if (img?.complete) reportSize(img);
  });

  // A picture already decoded (from the cache) fires no load event: report its size once per element.
  useEffect(() => {
    reportCachedSize();
  }, [element.id]);

  const suffix = fit ? "" : " (fallback)";
  const onLoad = (e: SyntheticEvent<HTMLImageElement>) => {
    const img = e.currentTarget;
    appendEditorLog(`${logTag} onLoad OK${suffix}: ${logResolved ? img.currentSrc || img.src : url}`);
    reportSize(img);
  };
  const onError = () => appendEditorLog(`${logTag} onError FAILED${suffix}: src=${url}`);
  const picture = { ref, src: url, alt, draggable: false, onLoad, onError };

  if (fit) {
    return (
      <div
        style={{
          position: "absolute",
          left: fit.x,
          top: fit.y,
          width: fit.width,
          height: fit.height,
          overflow: "hidden",
          borderRadius: elementRadius(element),
        }}
      >
        <img
          {...picture}
          style={{ position: "absolute", left: fit.imgLeft, top: fit.imgTop, width: fit.fullDisplayW, height: fit.fullDisplayH, maxWidth: "none" }}
        />
      </div>
    );
  }
  const cropX = (element.cropLeft ?? 0) + (element.cropRight ?? 0);
  const cropY = (element.cropTop ?? 0) + (element.cropBottom ?? 0);
  return (
    <img
      {...picture}
      style={{
        display: "block",
        outline: "none",
        border: "none",
        width: `calc(100% + ${cropX}px)`,
        height: `calc(100% + ${cropY}px)`,
        marginTop: -(element.cropTop ?? 0),
        marginLeft: -(element.cropLeft ?? 0),
        objectFit: (element.objectFit ?? "contain") as "contain",
        maxWidth: "none",
      }}
    />
  );
}
