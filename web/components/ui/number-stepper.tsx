import type { ChangeEvent, MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "./button";
import { Input } from "./input";
import { mergeClasses } from "./mergeClasses";

export interface NumberStepperProps {
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  step?: number;
  className?: string;
  /** Given to the field, so that a label can name it. */
  id?: string;
}

function clamp(value: number, min: number, max: number) {
  return Math.min(max, Math.max(min, value));
}

/** The value a button press gives: one step, ten with Shift held, kept within [min, max]. */
export function stepValue(value: number, direction: 1 | -1, step: number, shift: boolean, min: number, max: number) {
  return clamp(value + direction * (shift ? step * 10 : step), min, max);
}

/** The value typed text gives: its whole-number part, clamped; unchanged when it holds no number. */
export function parseTypedValue(text: string, value: number, min: number, max: number) {
  const parsed = parseInt(text, 10);
  return Number.isNaN(parsed) ? value : clamp(parsed, min, max);
}

export function NumberStepper({
  value,
  onChange,
  min = -Infinity,
  max = Infinity,
  step = 1,
  className,
  id,
}: NumberStepperProps) {
  const { t } = useTranslation("common");
  const press = (direction: 1 | -1) => (event: MouseEvent) =>
    onChange(stepValue(value, direction, step, event.shiftKey, min, max));

  return (
    <div className={mergeClasses("flex items-center", className)}>
      <Button
        type="button"
        variant="outline"
        size="icon-xs"
        tabIndex={-1}
        aria-label={t("decrease")}
        className="rounded-r-none border-r-0"
        onClick={press(-1)}
      >
        −
      </Button>
      <Input
        id={id}
        type="number"
        value={value}
        onChange={(event: ChangeEvent<HTMLInputElement>) => onChange(parseTypedValue(event.target.value, value, min, max))}
        className="h-6 min-w-12 flex-1 [appearance:textfield] rounded-none px-1 text-center [&::-webkit-inner-spin-button]:appearance-none [&::-webkit-outer-spin-button]:appearance-none"
      />
      <Button
        type="button"
        variant="outline"
        size="icon-xs"
        tabIndex={-1}
        aria-label={t("increase")}
        className="rounded-l-none border-l-0"
        onClick={press(1)}
      >
        +
      </Button>
    </div>
  );
}
