import { ChevronDown } from "lucide-react";
import type { ComponentProps } from "react";
import { mergeClasses } from "../../components/ui/mergeClasses";

/**
 * A native select drawn in the theme: the engine's own drawing of the control is light
 * whatever the page's colours, so it is switched off and the arrow drawn here.
 */
export function NativeSelect({ className, children, ...props }: ComponentProps<"select">) {
  return (
    <div className={mergeClasses("relative", className)}>
      <select
        className="h-9 w-full cursor-pointer appearance-none rounded-lg border border-input bg-input/30 pr-8 pl-2.5 text-sm text-foreground outline-none focus-visible:border-ring focus-visible:ring-3 focus-visible:ring-ring/50 [&>option]:bg-popover [&>option]:text-popover-foreground"
        {...props}
      >
        {children}
      </select>
      <ChevronDown className="pointer-events-none absolute top-1/2 right-2.5 size-4 -translate-y-1/2 text-muted-foreground" />
    </div>
  );
}
