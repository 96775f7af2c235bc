import { useEffect, useMemo, useRef, useState } from "react";
import { useAssetFileUrl } from "../audio/assetProxy";
import { sortByZIndex } from "./overlayModel";
import { CANVAS_HEIGHT, CANVAS_WIDTH, type OverlayData, type OverlayElement } from "./overlayTypes";
import {
  previewBoxStyle,
  previewBrowserLabel,
  previewImageSource,
  previewImageStyle,
  previewTextStyle,
} from "./previewStyle";

/** One element of a read-only preview drawn at `scale`. */
export function renderPreviewElement(el: OverlayElement, scale: number) {
  const box = previewBoxStyle(el, scale);
  let content = null;
  if (el.type === "text") {
    content = <div style={previewTextStyle(el, scale)}>{el.content || el.text || null}</div>;
  } else if (el.type === "image") {
    content = previewImageSource(el, (id) => id) ? (
      <div style={{ position: "absolute", inset: 0, overflow: "hidden", borderRadius: box.borderRadius }}>
        <PreviewImage el={el} scale={scale} />
      </div>
    ) : (
      <div
        style={{
          width: "100%",
          height: "100%",
          background: "#333",
          color: "#666",
          fontSize: 10 * scale,
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
        }}
      >
        No image
      </div>
    );
  } else if (el.type === "browser") {
    content = (
      <div
        style={{
          width: "100%",
          height: "100%",
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          padding: 4 * scale,
          fontSize: 10 * scale,
          color: "#fff",
          boxSizing: "border-box",
        }}
      >
        <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{previewBrowserLabel(el)}</span>
      </div>
    );
  }
  return (
    <div key={el.id} style={box}>
      {content}
    </div>
  );
}

/** An image element's picture; an asset's file is held while it is shown. */
function PreviewImage({ el, scale }: { el: OverlayElement; scale: number }) {
  let assetId: string | undefined;
  const other = previewImageSource(el, (id) => {
    assetId = id;
    return "";
  });
  const held = useAssetFileUrl(assetId);
  return <img src={assetId ? held : other} alt="" draggable={false} style={previewImageStyle(el, scale)} />;
}

export function OverlayPreview({ data }: { data: OverlayData }) {
  const outer = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(300);

  useEffect(() => {
    const el = outer.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver((entries) => {
      const w = entries[0]?.contentRect.width;
      if (w !== undefined) setWidth(w);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const elements = data.elements;
  const ordered = useMemo(() => sortByZIndex(elements ?? []), [elements]);
  const scale = width / CANVAS_WIDTH;

  return (
    <div
      ref={outer}
      data-testid="overlay-preview"
      style={{
        width: "100%",
        height: "100%",
        position: "relative",
        background: "#000",
        overflow: "hidden",
        borderRadius: 8,
        boxShadow: "0 4px 6px -1px rgba(0, 0, 0, 0.1)",
        pointerEvents: "none",
      }}
    >
      <div style={{ position: "relative", width, height: CANVAS_HEIGHT * scale }}>
        {ordered.map((el) => renderPreviewElement(el, scale))}
      </div>
    </div>
  );
}
