import { mergeClasses } from "../../components/ui/mergeClasses";

export interface ToggleSwitchProps {
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  disabled?: boolean;
  size?: "default" | "sm";
  "aria-label"?: string;
  id?: string;
}

export function ToggleSwitch({ checked, onCheckedChange, disabled = false, size = "default", ...rest }: ToggleSwitchProps) {
  const sm = size === "sm";
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      disabled={disabled}
      onClick={() => onCheckedChange(!checked)}
      className={mergeClasses(
        "relative inline-flex shrink-0 cursor-pointer items-center rounded-full transition-colors outline-none focus-visible:ring-3 focus-visible:ring-ring/50",
        sm ? "h-[18.4px] w-8" : "h-6 w-11",
        checked ? "bg-primary" : "bg-muted",
        disabled && "cursor-not-allowed opacity-50",
      )}
      {...rest}
    >
      <span
        aria-hidden
        className={mergeClasses(
          "pointer-events-none block rounded-full bg-white shadow-sm transition-transform",
          sm ? "size-3" : "size-4",
          sm ? (checked ? "translate-x-[calc(100%-2px)]" : "translate-x-0") : checked ? "translate-x-6" : "translate-x-1",
        )}
      />
    </button>
  );
}
