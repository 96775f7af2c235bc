import { useEffect, useEffectEvent, useRef } from "react";
import { useAssetUrl } from "../audio/assetProxy";
import { imageContainFit } from "./canvasGeometry";
import { appendEditorLog } from "./editorLog";
import { elementRadius } from "./elementStyle";
import type { OverlayElement } from "./overlayTypes";

export interface CanvasImageProps {
  element: OverlayElement;
  onUpdate: (id: string, patch: Partial<OverlayElement>) => void;
}

export function CanvasImage({ element, onUpdate }: CanvasImageProps) {
  const url = useAssetUrl(element.src);
  const ref = useRef<HTMLImageElement>(null);
  const fit = imageContainFit(element);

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
  const onLoad = () => {
    appendEditorLog(`[CanvasArea] onLoad OK${suffix}: ${url}`);
    if (ref.current) reportSize(ref.current);
  };
  const onError = () => appendEditorLog(`[CanvasArea] onError FAILED${suffix}: src=${url}`);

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
          ref={ref}
          src={url}
          alt={element.name}
          draggable={false}
          onLoad={onLoad}
          onError={onError}
          style={{ position: "absolute", left: fit.imgLeft, top: fit.imgTop, width: fit.fullDisplayW, height: fit.fullDisplayH, maxWidth: "none" }}
        />
      </div>
    );
  }
  const cropX = (element.cropLeft ?? 0) + (element.cropRight ?? 0);
  const cropY = (element.cropTop ?? 0) + (element.cropBottom ?? 0);
  return (
    <img
      ref={ref}
      src={url}
      alt={element.name}
      draggable={false}
      onLoad={onLoad}
      onError={onError}
      style={{
        display: "block",
        outline: "none",
        width: `calc(100% + ${cropX}px)`,
        height: `calc(100% + ${cropY}px)`,
        marginTop: -(element.cropTop ?? 0),
        marginLeft: -(element.cropLeft ?? 0),
        objectFit: (element.objectFit as "contain" | "fill" | undefined) ?? "contain",
        maxWidth: "none",
      }}
    />
  );
}
