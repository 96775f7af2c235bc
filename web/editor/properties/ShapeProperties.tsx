import { Label } from "../../components/ui/label";
import type { OverlayElement } from "../overlayTypes";
import { ChoicePair } from "./ImageProperties";
import { FieldPairs, PropertyField, type ReportChanges } from "./PropertyField";

export function ShapeProperties({ element, onChange }: { element: OverlayElement; onChange: ReportChanges }) {
  const gradient = element.useGradient === true;
  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-col gap-1.5">
        <Label className="text-xs text-muted-foreground">Fill Type</Label>
        <ChoicePair
          options={[
            { value: false, label: "Solid" },
            { value: true, label: "Gradient" },
          ]}
          active={gradient}
          onChoose={(useGradient) => onChange({ useGradient })}
        />
      </div>
      {gradient ? (
        <>
          <FieldPairs
            fields={[
              { type: "color", key: "gradientStart", label: "Start Color" },
              { type: "color", key: "gradientEnd", label: "End Color" },
            ]}
            element={element}
            onChange={onChange}
          />
          <PropertyField
            field={{ type: "number", key: "gradientAngle", label: "Gradient Angle (deg)", min: 0, max: 360, step: 1 }}
            element={element}
            onChange={onChange}
          />
        </>
      ) : (
        <PropertyField field={{ type: "color", key: "backgroundColor", label: "Background Color" }} element={element} onChange={onChange} />
      )}
      <PropertyField field={{ type: "color", key: "borderColor", label: "Border Color" }} element={element} onChange={onChange} />
      <PropertyField field={{ type: "number", key: "borderWidth", label: "Border Width (px)", min: 0, step: 1 }} element={element} onChange={onChange} />
    </div>
  );
}
