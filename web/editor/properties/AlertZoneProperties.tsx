import { useId } from "react";
import { Label } from "../../components/ui/label";
import { useAlertTemplates } from "../../hooks/alerts";
import type { OverlayElement } from "../overlayTypes";
import type { ReportChanges } from "./PropertyField";
import { NativeSelect } from "../../components/ui/native-select";

/** The alert template an alert zone shows, chosen from the user's templates. */
export function AlertZoneProperties({ element, onChange }: { element: OverlayElement; onChange: ReportChanges }) {
  const id = useId();
  const templates = useAlertTemplates();
  return (
    <div className="flex flex-col gap-1.5">
      <Label htmlFor={id} className="text-xs text-muted-foreground">
        Alert Template
      </Label>
      <NativeSelect
        id={id}
        value={element.alertTemplateId ?? ""}
        onChange={(e) => onChange({ alertTemplateId: e.target.value || undefined })}
      >
        <option value="">Select an alert template...</option>
        {(templates.data ?? []).map((tpl) => (
          <option key={tpl.id} value={tpl.id}>
            {`${tpl.name} (${tpl.eventType})`}
          </option>
        ))}
      </NativeSelect>
    </div>
  );
}
