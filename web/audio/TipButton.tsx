import type { ReactNode } from "react";
import { Button, type ButtonProps } from "../components/ui/button";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";

/** An icon button whose label is both its tooltip and its accessible name. */
export function TipButton({
  label,
  children,
  variant = "ghost",
  size = "icon-sm",
  ...props
}: Omit<ButtonProps, "children"> & { label: string; children: ReactNode }) {
  return (
    <Tooltip>
      <TooltipTrigger render={<Button variant={variant} size={size} aria-label={label} {...props} />}>{children}</TooltipTrigger>
      <TooltipContent>{label}</TooltipContent>
    </Tooltip>
  );
}
