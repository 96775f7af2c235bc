import { Group, Lock, LockOpen, Ungroup } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/button";
import { Label } from "../../components/ui/label";
import { Separator } from "../../components/ui/separator";
import { Slider } from "../../components/ui/slider";
import { Tip } from "../../components/ui/tooltip";
import { groupOf } from "../overlayModel";
import type { OverlayElement } from "../overlayTypes";
import type { PropertiesPanelProps } from "../panelTypes";
import { AlertZoneProperties } from "./AlertZoneProperties";
import { ImageProperties } from "./ImageProperties";
import { FieldPairs, PropertyField, type FieldDescriptor, type ReportChanges } from "./PropertyField";
import { ShapeProperties } from "./ShapeProperties";
import { TextProperties } from "./TextProperties";

const POSITION: readonly FieldDescriptor[] = [
  { type: "number", key: "x", label: "X", step: 1 },
  { type: "number", key: "y", label: "Y", step: 1 },
];
const SIZE: readonly FieldDescriptor[] = [
  { type: "number", key: "width", label: "Width", min: 1, step: 1 },
  { type: "number", key: "height", label: "Height", min: 1, step: 1 },
];
const RADII: readonly FieldDescriptor[] = [
  { type: "number", key: "borderRadiusTL", label: "Top Left", min: 0, step: 1 },
  { type: "number", key: "borderRadiusTR", label: "Top Right", min: 0, step: 1 },
  { type: "number", key: "borderRadiusBL", label: "Bottom Left", min: 0, step: 1 },
  { type: "number", key: "borderRadiusBR", label: "Bottom Right", min: 0, step: 1 },
];
const SHADOW: readonly FieldDescriptor[] = [
  { type: "number", key: "shadowBlur", label: "Blur (px)", min: 0, step: 1 },
  { type: "number", key: "shadowSpread", label: "Spread (px)", min: 0, step: 1 },
  { type: "number", key: "shadowOffsetX", label: "Offset X (px)", step: 1 },
  { type: "number", key: "shadowOffsetY", label: "Offset Y (px)", step: 1 },
];
const WITH_RADII = new Set(["image", "shape", "browser", "alert"]);
const WITH_SHADOW = new Set(["image", "shape", "browser"]);

type Host = Omit<PropertiesPanelProps, "elements" | "selectedElement" | "selectedGroup" | "onUpdateElement" | "className">;

/** Group membership, the multi-selection box, or the grouping tip. */
function GroupingBox({ element, groups, selectedElements, onGroupSelected, onToggleLock, onUngroup }: { element: OverlayElement } & Pick<Host, "groups" | "selectedElements" | "onGroupSelected" | "onToggleLock" | "onUngroup">) {
  const { t } = useTranslation("common");
  const group = groupOf(element, groups);
  if (group) {
    const tip = group.locked ? t("groupLockedTip") : t("groupUnlockedTip");
    return (
      <div className="flex flex-col gap-2 rounded-lg border border-primary/30 bg-primary/5 p-2">
        <div className="flex items-center justify-between gap-2">
          <span className="truncate text-sm font-medium">{group.name}</span>
          <Tip text={tip}>
            <Button variant="ghost" size="icon-xs" aria-label={tip} onClick={() => onToggleLock(group.id)}>
              {group.locked ? <Lock /> : <LockOpen />}
            </Button>
          </Tip>
        </div>
        <Button variant="outline" size="sm" className="w-full" onClick={() => onUngroup(group.id)}>
          <Ungroup />
          Remove Group
        </Button>
      </div>
    );
  }
  if (selectedElements.length > 1) {
    return (
      <div className="flex flex-col gap-2 rounded-lg border border-border p-2">
        <span className="text-sm">{`${selectedElements.length} elements selected`}</span>
        {onGroupSelected && (
          <Button size="sm" className="w-full" onClick={onGroupSelected}>
            <Group />
            Group Selected
          </Button>
        )}
      </div>
    );
  }
  return <p className="text-xs text-muted-foreground">Tip: Ctrl+Click elements to select multiple for grouping</p>;
}

function TypeSection({ element, onChange, host }: { element: OverlayElement; onChange: ReportChanges; host: Host }) {
  switch (element.type) {
    case "image":
      return (
        <>
          <PropertyField field={{ type: "switch", key: "lockRatio", label: "Lock Aspect Ratio" }} element={element} onChange={onChange} />
          <ImageProperties element={element} onChange={onChange} {...host} />
        </>
      );
    case "text":
      return <TextProperties element={element} onChange={onChange} />;
    case "shape":
      return <ShapeProperties element={element} onChange={onChange} />;
    case "browser":
      return <PropertyField field={{ type: "text", key: "browserUrl", label: "Browser URL" }} element={element} onChange={onChange} />;
    case "alert":
      return <AlertZoneProperties element={element} onChange={onChange} />;
    default:
      return null;
  }
}

/** Every field of one element, each change reported at once. */
export function ElementProperties({ element, onChange, host }: { element: OverlayElement; onChange: ReportChanges; host: Host }) {
  const opacity = element.opacity ?? 100;
  return (
    <>
      <PropertyField field={{ type: "text", key: "name", label: "Element Name" }} element={element} onChange={onChange} />
      <GroupingBox element={element} {...host} />
      <Separator />
      <FieldPairs fields={POSITION} element={element} onChange={onChange} />
      <FieldPairs fields={SIZE} element={element} onChange={onChange} />
      <TypeSection element={element} onChange={onChange} host={host} />
      {WITH_RADII.has(element.type) && (
        <>
          <Separator />
          <Label className="text-sm">Border Radius (px)</Label>
          <FieldPairs fields={RADII} element={element} onChange={onChange} />
        </>
      )}
      {WITH_SHADOW.has(element.type) && (
        <>
          <Separator />
          <Label className="text-sm">Box Shadow</Label>
          <PropertyField field={{ type: "color", key: "shadowColor", label: "Shadow Color" }} element={element} onChange={onChange} />
          <FieldPairs fields={SHADOW} element={element} onChange={onChange} />
        </>
      )}
      <Separator />
      <div className="flex flex-col gap-2">
        <Label className="text-sm">{`Opacity (${opacity}%)`}</Label>
        <Slider
          value={[opacity]}
          min={0}
          max={100}
          step={1}
          onValueChange={(v) => onChange({ opacity: Array.isArray(v) ? v[0] : v })}
        />
      </div>
      <PropertyField field={{ type: "number", key: "rotation", label: "Rotation (°)", step: 1 }} element={element} onChange={onChange} />
      <p className="border-t border-border pt-3 text-xs text-muted-foreground">Tip: Drag elements in the Layer Order list to reorder.</p>
    </>
  );
}
