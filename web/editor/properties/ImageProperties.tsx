import { Upload } from "lucide-react";
import { useId, type ChangeEvent } from "react";
import { Button } from "../../components/ui/button";
import { Input } from "../../components/ui/input";
import { Label } from "../../components/ui/label";
import { mergeClasses } from "../../components/ui/mergeClasses";
import type { OverlayElement } from "../overlayTypes";
import type { PropertiesPanelProps } from "../panelTypes";
import { FieldPairs, type FieldDescriptor, type ReportChanges } from "./PropertyField";

const CROP: readonly FieldDescriptor[] = [
  { type: "number", key: "cropTop", label: "Top", min: 0, step: 1 },
  { type: "number", key: "cropBottom", label: "Bottom", min: 0, step: 1 },
  { type: "number", key: "cropLeft", label: "Left", min: 0, step: 1 },
  { type: "number", key: "cropRight", label: "Right", min: 0, step: 1 },
];

/** Two joined buttons filling the row, the active one filled. */
export function ChoicePair<T>({
  options,
  active,
  onChoose,
}: {
  options: ReadonlyArray<{ value: T; label: string }>;
  active: T | null;
  onChoose: (value: T) => void;
}) {
  return (
    <div className="flex">
      {options.map((o, i) => (
        <Button
          key={o.label}
          type="button"
          size="sm"
          variant={o.value === active ? "default" : "ghost"}
          aria-pressed={o.value === active}
          className={mergeClasses("flex-1", i === 0 ? "rounded-r-none" : "rounded-l-none")}
          // The active choice is already in force: pressing it again is no change.
          onClick={() => o.value !== active && onChoose(o.value)}
        >
          {o.label}
        </Button>
      ))}
    </div>
  );
}

type ImageProps = Pick<PropertiesPanelProps, "assetsData" | "uploadMutation" | "fileInputRef" | "onFileChange">;

export function ImageProperties({ element, onChange, assetsData, uploadMutation, fileInputRef, onFileChange }: { element: OverlayElement; onChange: ReportChanges } & ImageProps) {
  const assets = assetsData?.data.assets ?? [];
  const uploading = uploadMutation?.isPending === true;
  const srcId = useId();
  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-col gap-1.5">
        <Label htmlFor={srcId} className="text-xs text-muted-foreground">
          Image Source URL
        </Label>
        <Input
          id={srcId}
          value={element.src ?? ""}
          placeholder="https://... or /api/assets/..."
          onChange={(e: ChangeEvent<HTMLInputElement>) => onChange({ src: e.target.value })}
        />
      </div>
      <div className="flex flex-col gap-1.5">
        <Label className="text-xs text-muted-foreground">Image Fit Mode</Label>
        <ChoicePair
          options={[
            { value: "contain", label: "Keep Ratio" },
            { value: "fill", label: "Stretch" },
          ]}
          active={element.objectFit === "fill" ? "fill" : element.objectFit === "contain" || !element.objectFit ? "contain" : null}
          onChoose={(objectFit) => onChange({ objectFit })}
        />
      </div>
      {onFileChange && fileInputRef && (
        <div className="flex flex-col gap-1.5">
          <Label className="text-xs text-muted-foreground">Upload New Image</Label>
          <div
            className={mergeClasses(
              "relative flex h-8 items-center justify-center gap-2 rounded-lg border border-border text-sm hover:bg-muted",
              uploading && "opacity-50",
            )}
          >
            <Upload className="size-4" />
            {uploading ? "Uploading..." : "Choose File"}
            <input
              ref={fileInputRef}
              type="file"
              accept="image/*"
              data-testid="image-upload"
              className="absolute inset-0 cursor-pointer opacity-0"
              onChange={onFileChange}
            />
          </div>
        </div>
      )}
      {assets.length > 0 && (
        <div className="flex flex-col gap-1.5">
          <Label className="text-xs text-muted-foreground">Or select existing asset</Label>
          <div className="flex max-h-40 flex-col gap-0.5 overflow-y-auto rounded-lg border border-border p-1">
            {assets.map((a) => (
              <Button
                key={a.id}
                type="button"
                variant="ghost"
                size="sm"
                title={a.originalName}
                className="block w-full justify-start truncate text-left"
                onClick={() => onChange({ src: `/api/assets/${a.id}/file` })}
              >
                {a.originalName}
              </Button>
            ))}
          </div>
        </div>
      )}
      <div className="flex flex-col gap-1.5">
        <Label className="text-xs text-muted-foreground">Crop (px)</Label>
        <FieldPairs fields={CROP} element={element} onChange={onChange} />
      </div>
    </div>
  );
}
