import { ChevronDown } from "lucide-react";
import type { ComponentProps } from "react";
import { mergeClasses } from "./mergeClasses";

/**
 * The app's one native select, drawn in the theme: the web view draws the control itself
 * in its light toolkit look whatever the page's colours, so that drawing is switched off
 * and the arrow drawn here. The caller's classes size the outer box (height, width).
 */
export function NativeSelect({ className, children, ...props }: ComponentProps<"select">) {
  return (
    <div data-slot="native-select-wrapper" className={mergeClasses("relative h-9", className)}>
      <select
        data-slot="native-select"
        className="size-full min-w-0 cursor-pointer appearance-none truncate rounded-lg border border-input bg-input/30 pr-8 pl-2.5 text-sm text-foreground outline-none focus-visible:border-ring focus-visible:ring-3 focus-visible:ring-ring/50 disabled:cursor-not-allowed disabled:opacity-50 [&>option]:bg-popover [&>option]:text-popover-foreground"
        {...props}
      >
        {children}
      </select>
      <ChevronDown className="pointer-events-none absolute top-1/2 right-2.5 size-4 -translate-y-1/2 text-muted-foreground" />
    </div>
  );
}
