import { LayoutGrid, List } from "lucide-react";
import type { ReactNode } from "react";
import { mergeClasses } from "../../components/ui/mergeClasses";
import { Tip } from "../../components/ui/tooltip";

export interface Segment<T extends string> {
  value: T;
  icon?: ReactNode;
  label?: ReactNode;
  /** Tooltip and accessible name. */
  title?: string;
}

/** A row of buttons of which one is the current value. */
export function SegmentedControl<T extends string>({
  value,
  onChange,
  segments,
  size = "default",
}: {
  value: T;
  onChange: (value: T) => void;
  segments: readonly Segment<T>[];
  size?: "sm" | "default";
}) {
  return (
    <div className={mergeClasses("inline-flex items-center rounded-lg bg-accent p-0.5", size === "sm" ? "h-7" : "h-8")}>
      {segments.map((s) => {
        const button = (
          <button
            type="button"
            aria-label={s.title}
            aria-pressed={s.value === value}
            data-value={s.value}
            onClick={() => onChange(s.value)}
            className={mergeClasses(
              "inline-flex cursor-pointer items-center justify-center gap-1 rounded-md text-sm [&_svg]:size-3.5",
              size === "sm" ? "size-6" : "h-7 px-3",
              s.value === value ? "bg-background text-foreground shadow-sm" : "text-muted-foreground hover:text-foreground",
            )}
          >
            {s.icon}
            {s.label}
          </button>
        );
        return s.title ? (
          <Tip key={s.value} text={s.title}>
            {button}
          </Tip>
        ) : (
          <span key={s.value}>{button}</span>
        );
      })}
    </div>
  );
}

export type LibraryView = "list" | "grid";

/** The list-or-grid switch of the player and assets pages; the labels come from the page's own texts. */
export function ViewToggle({ value, onChange, listLabel, gridLabel }: { value: LibraryView; onChange: (view: LibraryView) => void; listLabel: string; gridLabel: string }) {
  return (
    <SegmentedControl
      size="sm"
      value={value}
      onChange={onChange}
      segments={[
        { value: "list", icon: <List />, title: listLabel },
        { value: "grid", icon: <LayoutGrid />, title: gridLabel },
      ]}
    />
  );
}
