import { Bell, Globe, Image, LayoutGrid, Plus, Square, Type, type LucideIcon } from "lucide-react";
import type { RefObject } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/button";
import { Tip } from "../../components/ui/tooltip";
import type { ElementType } from "../overlayTypes";

const ENTRIES: ReadonlyArray<{ type: ElementType; icon: LucideIcon; color: string; title: string; description: string }> = [
  { type: "text", icon: Type, color: "text-blue-500", title: "Text Element", description: "Add text overlay" },
  { type: "image", icon: Image, color: "text-green-500", title: "Image Element", description: "Add image overlay" },
  { type: "shape", icon: Square, color: "text-purple-500", title: "Shape Element", description: "Add shape overlay" },
  { type: "browser", icon: Globe, color: "text-orange-500", title: "Browser Source", description: "Embed a web page" },
  { type: "alert", icon: Bell, color: "text-red-500", title: "Alert Zone", description: "Display a triggered alert" },
];

function Entry({ icon: Icon, color, title, description, onClick }: { icon: LucideIcon; color: string; title: string; description: string; onClick: () => void }) {
  return (
    <button
      type="button"
      role="menuitem"
      className="flex w-full cursor-pointer items-center gap-3 rounded-md px-2 py-1.5 text-left hover:bg-muted"
      onClick={onClick}
    >
      <Icon className={`size-4 shrink-0 ${color}`} />
      <span className="min-w-0">
        <span className="block text-sm font-medium">{title}</span>
        <span className="block text-xs text-muted-foreground">{description}</span>
      </span>
    </button>
  );
}

/** The round add button and, while open, its menu; both inside the holder the host watches. */
export function AddElementMenu({
  open,
  disabled = false,
  holderRef,
  onToggle,
  onAdd,
  onInsertGroupAsset,
}: {
  open: boolean;
  disabled?: boolean;
  holderRef: RefObject<HTMLDivElement | null>;
  onToggle: () => void;
  onAdd: (type: ElementType) => void;
  onInsertGroupAsset: () => void;
}) {
  const { t } = useTranslation("common");
  return (
    <div ref={holderRef} className="relative">
      <Tip text={t("addElement")}>
        <Button size="icon-sm" className="rounded-full" aria-label={t("addElement")} aria-expanded={open} disabled={disabled} onClick={() => onToggle()}>
          <Plus />
        </Button>
      </Tip>
      {open && (
        <div role="menu" className="absolute top-full left-0 z-50 mt-1 w-56 rounded-lg border border-border bg-card p-1 shadow-lg">
          {ENTRIES.map((entry) => (
            <Entry key={entry.type} {...entry} onClick={() => onAdd(entry.type)} />
          ))}
          <div className="my-1 h-px bg-border" />
          <Entry
            icon={LayoutGrid}
            color="text-pink-500"
            title="Insert Group Asset"
            description="Add a saved group"
            onClick={() => {
              onInsertGroupAsset();
              onToggle();
            }}
          />
        </div>
      )}
    </div>
  );
}
