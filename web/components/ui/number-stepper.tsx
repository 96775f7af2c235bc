import { useRef, useState, type ChangeEvent, type KeyboardEvent, type MouseEvent } from "react";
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

/** The value typed text gives when it is committed: its whole-number part, clamped; unchanged when it holds no number. */
export function parseTypedValue(text: string, value: number, min: number, max: number) {
  const parsed = parseInt(text, 10);
  return Number.isNaN(parsed) ? value : clamp(parsed, min, max);
}

/**
 * The value typed text gives while it is still being typed: its whole-number part when that
 * lies within [min, max], else none. "1" on the way to "12" in a field of at least 8 is no
 * value yet; holding it at 8 would turn the next key into "82".
 */
export function typingValue(text: string, min: number, max: number): number | null {
  const parsed = parseInt(text, 10);
  return Number.isNaN(parsed) || parsed < min || parsed > max ? null : parsed;
}

/** Text being typed, and the value it was typed over (a draft over another value is stale). */
interface Draft {
  text: string;
  over: number;
}

/**
 * A number field between "−" and "+". Typing reports each whole number within the limits at
 * once; the text is clamped when it is committed: on leaving the field, on Enter, with the
 * arrow keys and with the buttons.
 */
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
  const [draft, setDraft] = useState<Draft | null>(null);
  // Whom the typed text belongs to: the field's owner when the typing happened.
  const owner = useRef(onChange);
  // Text typed over a value that has changed since (an undo, another element) is dropped.
  const pending = draft !== null && Object.is(draft.over, value) ? draft : null;

  /** The value the field stands for now: the typed text clamped, or the value. */
  const current = () => (pending ? parseTypedValue(pending.text, value, min, max) : value);

  const commit = () => {
    const next = current();
    setDraft(null);
    if (!Object.is(next, value)) owner.current(next);
  };

  const stepBy = (direction: 1 | -1, shift: boolean) => {
    const next = stepValue(current(), direction, step, shift, min, max);
    setDraft(null);
    onChange(next);
  };

  const type = (event: ChangeEvent<HTMLInputElement>) => {
    const text = event.target.value;
    owner.current = onChange;
    const live = typingValue(text, min, max);
    if (live !== null && !Object.is(live, value)) onChange(live);
    setDraft({ text, over: live ?? value });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") commit();
    else if (event.key === "ArrowUp" || event.key === "ArrowDown") {
      event.preventDefault();
      stepBy(event.key === "ArrowUp" ? 1 : -1, event.shiftKey);
    }
  };

  const press = (direction: 1 | -1) => (event: MouseEvent) => stepBy(direction, event.shiftKey);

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
        value={pending ? pending.text : value}
        onChange={type}
        onBlur={commit}
        onKeyDown={onKeyDown}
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
