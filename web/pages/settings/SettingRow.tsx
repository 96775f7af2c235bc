import type { ReactNode } from "react";
import { mergeClasses } from "../../components/ui/mergeClasses";

/** Outlined in the destructive colour: stop, disconnect and logout buttons. */
export const destructiveOutline = "border-destructive/60 text-destructive hover:bg-destructive/10 hover:text-destructive";

export interface SettingRowProps {
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  icon?: ReactNode;
  disabled?: boolean;
}

export function SettingRow({ title, description, children, icon, disabled }: SettingRowProps) {
  return (
    <div className={mergeClasses("flex items-center justify-between gap-4 border-t py-4", disabled && "opacity-50")}>
      <div className="flex min-w-0 items-start gap-3">
        {icon && <span className="mt-0.5 text-muted-foreground [&_svg]:size-4">{icon}</span>}
        <div className="min-w-0">
          <div className="text-sm font-medium">{title}</div>
          {description && <div className="mt-0.5 text-xs text-muted-foreground">{description}</div>}
        </div>
      </div>
      <div className="shrink-0">{children}</div>
    </div>
  );
}
