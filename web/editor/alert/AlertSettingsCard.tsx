import type { ReactNode } from "react";
import type { Asset } from "../../audio/assetLoader";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/card";
import { Label } from "../../components/ui/label";
import { mergeClasses } from "../../components/ui/mergeClasses";
import { NumberStepper } from "../../components/ui/number-stepper";
import { Slider } from "../../components/ui/slider";
import { NativeSelect } from "../../components/ui/native-select";
import { ALERT_ANIMATIONS, MIN_CANVAS_HEIGHT, MIN_CANVAS_WIDTH, MIN_DURATION, type AlertFields } from "./alertRecords";

function Field({ label, htmlFor, children }: { label: string; htmlFor?: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <Label htmlFor={htmlFor} className="text-xs text-muted-foreground">
        {label}
      </Label>
      {children}
    </div>
  );
}

export interface AlertSettingsCardProps {
  fields: AlertFields;
  assets: readonly Asset[] | undefined;
  onChange: (changes: Partial<AlertFields>) => void;
  /** Every control takes no input (the stored template is still on its way). */
  disabled?: boolean;
  /** Merged into the card's classes (its width). */
  className?: string;
}

/** The template's own settings, shown while no element is selected. */
export function AlertSettingsCard({ fields, assets, onChange, disabled, className }: AlertSettingsCardProps) {
  const sounds = (assets ?? []).filter((a) => a.type === "AUDIO");
  return (
    <Card
      className={mergeClasses("h-full w-72 shrink-0 gap-3 overflow-y-auto rounded-none border-l border-border ring-0", className)}
      data-testid="alert-settings"
    >
      <CardHeader className="border-b border-border">
        <CardTitle className="text-sm font-semibold">Alert Settings</CardTitle>
      </CardHeader>
      <CardContent>
        <fieldset disabled={disabled} className="flex min-w-0 flex-col gap-4 disabled:opacity-60">
        <Field label="Canvas Width">
          <NumberStepper value={fields.canvasWidth} min={MIN_CANVAS_WIDTH} step={10} onChange={(canvasWidth) => onChange({ canvasWidth })} />
        </Field>
        <Field label="Canvas Height">
          <NumberStepper value={fields.canvasHeight} min={MIN_CANVAS_HEIGHT} step={10} onChange={(canvasHeight) => onChange({ canvasHeight })} />
        </Field>
        <Field label="Duration (ms)">
          <NumberStepper value={fields.duration} min={MIN_DURATION} step={500} onChange={(duration) => onChange({ duration })} />
        </Field>
        <Field label="Animation In" htmlFor="alert-animation-in">
          <NativeSelect className="w-full" id="alert-animation-in" value={fields.animationIn} onChange={(e) => onChange({ animationIn: e.target.value })}>
            {ALERT_ANIMATIONS.map((a) => (
              <option key={a} value={a}>
                {a}
              </option>
            ))}
          </NativeSelect>
        </Field>
        <Field label="Animation Out" htmlFor="alert-animation-out">
          <NativeSelect className="w-full" id="alert-animation-out" value={fields.animationOut} onChange={(e) => onChange({ animationOut: e.target.value })}>
            {ALERT_ANIMATIONS.map((a) => (
              <option key={a} value={a}>
                {a}
              </option>
            ))}
          </NativeSelect>
        </Field>
        <Field label="Sound" htmlFor="alert-sound">
          <NativeSelect
            className="w-full"
            id="alert-sound"
            value={fields.soundFileId ?? ""}
            onChange={(e) => onChange({ soundFileId: e.target.value || undefined })}
          >
            <option value="">None</option>
            {/* A sound that is not in the list (still loading, or deleted) is still shown as chosen. */}
            {fields.soundFileId && !sounds.some((a) => a.id === fields.soundFileId) && (
              <option value={fields.soundFileId}>{fields.soundFileId}</option>
            )}
            {sounds.map((a) => (
              <option key={a.id} value={a.id}>
                {a.originalName}
              </option>
            ))}
          </NativeSelect>
        </Field>
        {fields.soundFileId && (
          <Field label={`Volume (${fields.soundVolume}%)`}>
            <Slider
              value={[fields.soundVolume]}
              min={0}
              max={100}
              step={1}
              onValueChange={(v) => onChange({ soundVolume: Array.isArray(v) ? v[0] : v })}
            />
          </Field>
        )}
        </fieldset>
      </CardContent>
    </Card>
  );
}
