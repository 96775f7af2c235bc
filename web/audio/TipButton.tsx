import type { ReactNode } from "react";
import { Button, type ButtonProps } from "../components/ui/button";
import { Tip } from "../components/ui/tooltip";

/** An icon button whose label is both its tooltip and its accessible name. */
export function TipButton({
  label,
  children,
  variant = "ghost",
  size = "icon-sm",
  ...props
}: Omit<ButtonProps, "children"> & { label: string; children: ReactNode }) {
  return (
    <Tip text={label}>
      <Button variant={variant} size={size} aria-label={label} {...props}>
        {children}
      </Button>
    </Tip>
  );
}
