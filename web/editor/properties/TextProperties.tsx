import { useId } from "react";
import { Label } from "../../components/ui/label";
import { NumberStepper } from "../../components/ui/number-stepper";
import { DEFAULT_FONT_FAMILY, fontOptions } from "../overlayModel";
import type { OverlayElement } from "../overlayTypes";
import { ColorInput } from "./ColorInput";
import { NativeSelect } from "../../components/ui/native-select";
import { PropertyField, type ReportChanges } from "./PropertyField";

export function TextProperties({ element, onChange }: { element: OverlayElement; onChange: ReportChanges }) {
  const fontId = useId();
  const strokeId = useId();
  return (
    <div className="flex flex-col gap-4">
      <PropertyField field={{ type: "textarea", key: "content", label: "Text Content" }} element={element} onChange={onChange} />
      <div className="flex flex-col gap-1.5">
        <Label htmlFor={fontId} className="text-xs text-muted-foreground">
          Font Family
        </Label>
        <NativeSelect
          id={fontId}
          value={element.fontFamily ?? DEFAULT_FONT_FAMILY}
          onChange={(e) => onChange({ fontFamily: e.target.value })}
        >
          {fontOptions.map((f) => (
            <option key={f.value} value={f.value}>
              {f.label}
            </option>
          ))}
        </NativeSelect>
      </div>
      <PropertyField field={{ type: "number", key: "fontSize", label: "Font Size (px)", min: 8, max: 200, step: 1 }} element={element} onChange={onChange} />
      <PropertyField field={{ type: "color", key: "color", label: "Text Color" }} element={element} onChange={onChange} />
      <div className="flex flex-col gap-1.5">
        <Label htmlFor={strokeId} className="text-xs text-muted-foreground">
          Text Outline (Stroke)
        </Label>
        <div className="flex items-center gap-2">
          <ColorInput
            id={strokeId}
            className="min-w-0 flex-1"
            value={element.textStrokeColor ?? "#000000"}
            onChange={(textStrokeColor) => onChange({ textStrokeColor })}
          />
          <NumberStepper
            className="w-28 shrink-0"
            value={element.textStrokeWidth ?? 0}
            min={0}
            max={20}
            step={1}
            onChange={(v) => onChange({ textStrokeWidth: Math.min(20, Math.max(0, v)) })}
          />
        </div>
      </div>
    </div>
  );
}
