import { useId, type ChangeEvent } from "react";
import { Input } from "../../components/ui/input";
import { Label } from "../../components/ui/label";
import { NumberStepper } from "../../components/ui/number-stepper";
import { Switch } from "../../components/ui/switch";
import { Textarea } from "../../components/ui/textarea";
import type { OverlayElement } from "../overlayTypes";
import { ColorInput } from "./ColorInput";

/** One editable field of an element: the kind of control, the field and its label. */
export interface FieldDescriptor {
  type: "text" | "textarea" | "number" | "color" | "switch";
  key: keyof OverlayElement;
  label: string;
  min?: number;
  max?: number;
  step?: number;
}

export type ReportChanges = (changes: Partial<OverlayElement>) => void;

/** A label over the control (at the left of a switch) that shows the field and reports each change. */
export function PropertyField({ field, element, onChange }: { field: FieldDescriptor; element: OverlayElement; onChange: ReportChanges }) {
  const id = useId();
  const value = element[field.key];
  const report = (v: unknown) => onChange({ [field.key]: v } as Partial<OverlayElement>);

  if (field.type === "switch") {
    return (
      <div className="flex items-center justify-between gap-2">
        <Label id={id} className="text-sm font-medium">
          {field.label}
        </Label>
        <Switch aria-labelledby={id} checked={value === true} onCheckedChange={(checked) => report(checked)} />
      </div>
    );
  }

  let control;
  switch (field.type) {
    case "text":
      control = <Input id={id} value={typeof value === "string" ? value : ""} onChange={(e: ChangeEvent<HTMLInputElement>) => report(e.target.value)} />;
      break;
    case "textarea":
      control = <Textarea id={id} rows={3} value={typeof value === "string" ? value : ""} onChange={(e) => report(e.target.value)} />;
      break;
    case "number":
      control = (
        <NumberStepper
          id={id}
          value={typeof value === "number" ? value : 0}
          min={field.min}
          max={field.max}
          step={field.step ?? 1}
          onChange={(v) => report(field.min === undefined ? v : Math.max(field.min, v))}
        />
      );
      break;
    case "color":
      control = <ColorInput id={id} value={typeof value === "string" ? value : "#000000"} onChange={report} />;
      break;
  }
  return (
    <div className="flex min-w-0 flex-col gap-1.5">
      <Label htmlFor={id} className="text-xs text-muted-foreground">
        {field.label}
      </Label>
      {control}
    </div>
  );
}

/** Fields side by side, two to a row. */
export function FieldPairs({ fields, element, onChange }: { fields: readonly FieldDescriptor[]; element: OverlayElement; onChange: ReportChanges }) {
  return (
    <div className="grid grid-cols-2 gap-2">
      {fields.map((f) => (
        <PropertyField key={f.key} field={f} element={element} onChange={onChange} />
      ))}
    </div>
  );
}
