import { Image as ImageIcon } from "lucide-react";
import { memo } from "react";
import type { CanvasCallbacks } from "./CanvasArea";
import { imageContainFit } from "./canvasGeometry";
import { CanvasImage } from "./CanvasImage";
import { buildElementStyle } from "./elementStyle";
import { safeFrameUrl } from "./frameUrl";
import { InPlaceTextEditor } from "./InPlaceTextEditor";
import type { OverlayElement } from "./overlayTypes";

export interface ElementBoxProps {
  element: OverlayElement;
  selected: boolean;
  lockedMember: boolean;
  editing: boolean;
  ringWidth: number;
  onElementMouseDown: CanvasCallbacks["onElementMouseDown"];
  onElementDoubleClick: CanvasCallbacks["onElementDoubleClick"];
  onUpdateElement: CanvasCallbacks["onUpdateElement"];
  onSetEditingElementId: CanvasCallbacks["onSetEditingElementId"];
}

// One element box; memoised so a change to one element redraws only that box.
export const ElementBox = memo(function ElementBox({
  element: el,
  selected,
  lockedMember,
  editing,
  ringWidth,
  onElementMouseDown,
  onElementDoubleClick,
  onUpdateElement,
  onSetEditingElementId,
}: ElementBoxProps) {
  const fitted = imageContainFit(el) !== null;
  return (
    <div
      data-element-id={el.id}
      data-selected={selected ? "true" : undefined}
      style={buildElementStyle(el, { selected, lockedMember, fitted, ringWidth })}
      onMouseDown={(e) => onElementMouseDown(e, el.id)}
      onDoubleClick={(e) => onElementDoubleClick(e, el.id, el.type)}
    >
      <ElementContent
        el={el}
        editing={editing}
        onUpdateElement={onUpdateElement}
        onSetEditingElementId={onSetEditingElementId}
      />
    </div>
  );
});

function ElementContent({
  el,
  editing,
  onUpdateElement,
  onSetEditingElementId,
}: Pick<ElementBoxProps, "editing" | "onUpdateElement" | "onSetEditingElementId"> & { el: OverlayElement }) {
  switch (el.type) {
    case "text":
      return editing ? (
        <InPlaceTextEditor
          content={el.content ?? ""}
          onCommit={(text) => onUpdateElement(el.id, { content: text })}
          onClose={() => onSetEditingElementId(null)}
        />
      ) : (
        <>{el.content}</>
      );
    case "image":
      return el.src ? (
        <CanvasImage element={el} onUpdate={onUpdateElement} />
      ) : (
        <div style={{ display: "flex", width: "100%", height: "100%", alignItems: "center", justifyContent: "center" }}>
          <ImageIcon size={32} color="white" />
        </div>
      );
    case "browser":
      return (
        <iframe
          title={el.name}
          src={safeFrameUrl(el.browserUrl)}
          sandbox="allow-scripts allow-same-origin"
          style={{ width: "100%", height: "100%", border: "none", background: "#000", pointerEvents: "none" }}
        />
      );
    case "alert":
      return (
        <div className="flex h-full w-full min-w-0 flex-col items-center justify-center" style={{ pointerEvents: "none" }}>
          <span className="text-sm font-bold text-red-500">Alert Zone</span>
          <span className="max-w-full truncate text-xs text-red-300">{el.alertTemplateId || "No template selected"}</span>
        </div>
      );
    default:
      return null;
  }
}
