import { Tag } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Asset } from "../../audio/assetLoader";
import { TipButton } from "../../audio/TipButton";
import { Button } from "../../components/ui/button";
import { Input } from "../../components/ui/input";

/**
 * The genre popup of an audio asset. Controlled through `open`/`onOpenChange`;
 * without them it keeps its own state behind a small tag button.
 */
export function GenreEditor({
  asset,
  onUpdate,
  open,
  onOpenChange,
}: {
  asset: Asset;
  onUpdate: (id: string, genre: string) => void;
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
}) {
  const { t } = useTranslation("player");
  const [ownOpen, setOwnOpen] = useState(false);
  const controlled = open !== undefined;
  const isOpen = controlled ? open : ownOpen;
  const setOpen = (next: boolean) => (controlled ? onOpenChange?.(next) : setOwnOpen(next));
  // Starts with the asset's genre and keeps what was typed, also after a cancel.
  const [text, setText] = useState(asset.genre ?? "");
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!isOpen) return;
    const timer = setTimeout(() => field.current?.focus(), 50);
    return () => clearTimeout(timer);
  }, [isOpen]);

  const save = () => {
    onUpdate(asset.id, text);
    setOpen(false);
  };

  return (
    <div className="relative">
      {!controlled && (
        <TipButton label={t("editGenre")} size="icon-xs" onClick={() => setOpen(!isOpen)}>
          <Tag />
        </TipButton>
      )}
      {isOpen && (
        <div
          data-testid="genre-editor"
          className="absolute top-full right-0 z-50 mt-1 w-56 space-y-2 rounded-lg border bg-card p-3 shadow-lg"
          onClick={(e) => e.stopPropagation()}
        >
          <div className="text-xs font-medium">{t("editGenre")}</div>
          <Input
            ref={field}
            value={text}
            placeholder={t("genrePlaceholder")}
            className="h-8"
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") save();
              else if (e.key === "Escape") setOpen(false);
            }}
          />
          <div className="flex justify-end gap-2">
            <Button variant="ghost" size="sm" onClick={() => setOpen(false)}>
              {t("cancel")}
            </Button>
            <Button size="sm" onClick={save}>
              {t("save")}
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}
