import type { ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import { Input } from "../../components/ui/input";
import { mergeClasses } from "../../components/ui/mergeClasses";

export interface ColorInputProps {
  /** A CSS colour text, stored as typed. */
  value: string | undefined;
  onChange: (color: string) => void;
  /** The swatch's accessible name. */
  label?: string;
  className?: string;
  /** Given to the text field, so that a label can name it. */
  id?: string;
}

/**
 * A colour swatch beside a text field. The swatch clips a native picker so only its colour
 * shows; the picker reads anything but a six-digit hex colour as black.
 */
export function ColorInput({ value, onChange, label, className, id }: ColorInputProps) {
  const { t } = useTranslation("common");
  return (
    <div className={mergeClasses("flex items-center gap-2", className)}>
      <div className="relative size-8 shrink-0 overflow-hidden rounded-md border border-border">
        <input
          type="color"
          aria-label={label ?? t("colorPicker")}
          value={value || "#000000"}
          onChange={(e) => onChange(e.target.value)}
          className="absolute -top-2 -left-2 size-12 cursor-pointer border-0 p-0"
        />
      </div>
      <Input
        id={id}
        value={value ?? ""}
        placeholder="#000000"
        onChange={(e: ChangeEvent<HTMLInputElement>) => onChange(e.target.value)}
        className="h-8 flex-1"
      />
    </div>
  );
}
