import { ImageIcon } from "lucide-react";
import { type MouseEvent, type SyntheticEvent } from "react";
import { useAssetUrl } from "../../audio/assetProxy";
import { appendEditorLog } from "../editorLog";
import type { OverlayElement } from "../overlayTypes";
import { alertCornerRadii, alertElementStyle } from "./alertElementStyle";
import { containFitRect, type ContainFitRect } from "./alertGeometry";

type StoreSize = (id: string, changes: Partial<OverlayElement>) => void;

/** The picture of an image element: fitted inside its visible part, or stretched over the box with the crops. */
function AlertImage({ element, fit, onUpdate }: { element: OverlayElement; fit: ContainFitRect | null; onUpdate: StoreSize }) {
  const url = useAssetUrl(element.src);
  const suffix = fit ? "" : " (fallback)";

  const onLoad = (e: SyntheticEvent<HTMLImageElement>) => {
    const img = e.currentTarget;
    appendEditorLog(`[AlertEditor] onLoad OK${suffix}: ${img.currentSrc || img.src}`);
    if (img.naturalWidth !== element.naturalWidth || img.naturalHeight !== element.naturalHeight) {
      onUpdate(element.id, { naturalWidth: img.naturalWidth, naturalHeight: img.naturalHeight });
    }
  };
  const onError = () => appendEditorLog(`[AlertEditor] onError FAILED${suffix}: src=${url}`);

  if (fit) {
    return (
      <div
        style={{
          position: "absolute",
          left: fit.visibleX,
          top: fit.visibleY,
          width: fit.visibleW,
          height: fit.visibleH,
          overflow: "hidden",
          borderRadius: alertCornerRadii(element),
        }}
      >
        <img
          src={url}
          alt=""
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
      src={url}
      alt=""
      draggable={false}
      onLoad={onLoad}
      onError={onError}
      style={{
        display: "block",
        width: `calc(100% + ${cropX}px)`,
        height: `calc(100% + ${cropY}px)`,
        marginTop: -(element.cropTop ?? 0),
        marginLeft: -(element.cropLeft ?? 0),
        objectFit: (element.objectFit ?? "contain") as "contain",
        maxWidth: "none",
        outline: "none",
        border: "none",
      }}
    />
  );
}

export interface AlertCanvasElementProps {
  element: OverlayElement;
  selected: boolean;
  /** Width of the selection ring in canvas pixels (2 screen pixels on a scaled canvas). */
  ringWidth: number;
  onMouseDown: (e: MouseEvent, id: string) => void;
  onUpdate: StoreSize;
}

/** One element box on the alert canvas; hidden elements are drawn like the rest. */
export function AlertCanvasElement({ element, selected, ringWidth, onMouseDown, onUpdate }: AlertCanvasElementProps) {
  const fit = element.type === "image" ? containFitRect(element) : null;
  let content = null;
  if (element.type === "text") content = element.content || "Text";
  else if (element.type === "image") {
    content = element.src ? (
      <AlertImage element={element} fit={fit} onUpdate={onUpdate} />
    ) : (
      <div className="flex size-full items-center justify-center">
        <ImageIcon className="size-8 text-white" />
      </div>
    );
  }
  return (
    <div
      data-testid="alert-element"
      data-element-id={element.id}
      data-selected={selected ? "true" : undefined}
      style={alertElementStyle(element, { selected, fitted: fit !== null, ringWidth })}
      onMouseDown={(e) => onMouseDown(e, element.id)}
    >
      {content}
    </div>
  );
}
