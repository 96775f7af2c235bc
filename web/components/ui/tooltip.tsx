import { Tooltip as BaseTooltip } from "@base-ui/react/tooltip";
import type { ReactElement } from "react";
import { mergeClasses } from "./mergeClasses";

export function TooltipProvider({ delay = 0, ...props }: BaseTooltip.Provider.Props) {
  return <BaseTooltip.Provider data-slot="tooltip-provider" delay={delay} {...props} />;
}

export function Tooltip(props: BaseTooltip.Root.Props) {
  return <BaseTooltip.Root data-slot="tooltip" {...props} />;
}

// Tooltips open at once. Each trigger says so itself: the app mounts no provider, whose
// delay group would put its code into the start-up bundle.
export function TooltipTrigger({ render, delay = 0, ...props }: BaseTooltip.Trigger.Props) {
  return <BaseTooltip.Trigger data-slot="tooltip-trigger" render={render ?? <span />} delay={delay} {...props} />;
}

export function TooltipContent({
  className,
  side = "top",
  sideOffset = 4,
  align = "center",
  alignOffset = 0,
  children,
  ...props
}: BaseTooltip.Popup.Props &
  Pick<BaseTooltip.Positioner.Props, "align" | "alignOffset" | "side" | "sideOffset">) {
  return (
    <BaseTooltip.Portal>
      <BaseTooltip.Positioner
        align={align}
        alignOffset={alignOffset}
        side={side}
        sideOffset={sideOffset}
        className="isolate z-50"
      >
        <BaseTooltip.Popup
          data-slot="tooltip-content"
          className={mergeClasses(
            "z-50 inline-flex w-fit max-w-xs origin-(--transform-origin) items-center gap-1.5 rounded-lg border bg-popover px-3 py-2 text-xs text-popover-foreground shadow-lg has-data-[slot=kbd]:pr-1.5 data-[side=bottom]:slide-in-from-top-2 data-[side=inline-end]:slide-in-from-left-2 data-[side=inline-start]:slide-in-from-right-2 data-[side=left]:slide-in-from-right-2 data-[side=right]:slide-in-from-left-2 data-[side=top]:slide-in-from-bottom-2 data-open:animate-in data-open:fade-in-0 data-open:zoom-in-95 data-[instant]:animate-in data-[instant]:fade-in-0 data-[instant]:zoom-in-95 data-closed:animate-out data-closed:fade-out-0 data-closed:zoom-out-95",
            className,
          )}
          {...props}
        >
          {children}
          <BaseTooltip.Arrow className="z-50 size-2.5 rotate-45 bg-popover data-[side=bottom]:top-[-5px] data-[side=left]:right-[-5px] data-[side=right]:left-[-5px] data-[side=top]:bottom-[-5px] data-[side=inline-end]:left-[-5px] data-[side=inline-start]:right-[-5px]" />
        </BaseTooltip.Popup>
      </BaseTooltip.Positioner>
    </BaseTooltip.Portal>
  );
}

/** A tooltip with `text` on the element it wraps (which takes the trigger's props). */
export function Tip({ text, side, children }: { text: string; side?: BaseTooltip.Positioner.Props["side"]; children: ReactElement }) {
  return (
    <Tooltip>
      <TooltipTrigger render={children} />
      <TooltipContent side={side}>{text}</TooltipContent>
    </Tooltip>
  );
}
