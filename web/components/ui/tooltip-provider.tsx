import { Tooltip as BaseTooltip } from "@base-ui/react/tooltip";

// Apart from the tooltips themselves: the page mounts it at start, the tooltips' code comes later.
export function TooltipProvider({ delay = 0, ...props }: BaseTooltip.Provider.Props) {
  return <BaseTooltip.Provider data-slot="tooltip-provider" delay={delay} {...props} />;
}
