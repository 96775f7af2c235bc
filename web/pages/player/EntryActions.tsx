import { EllipsisVertical, Heart, ListEnd, ListPlus, Tag, Trash2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { Asset } from "../../audio/assetLoader";
import { useAudioPlayerStore } from "../../audio/playerStore";
import { TipButton } from "../../audio/TipButton";
import { Button } from "../../components/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../../components/ui/dropdown-menu";
import { mergeClasses } from "../../components/ui/mergeClasses";
import { GenreEditor } from "./GenreEditor";

/** The callbacks a library entry gets from the page. */
export interface AudioEntryActions {
  isFavorite: boolean;
  onToggleFavorite: (id: string) => void;
  onUpdateGenre: (id: string, genre: string) => void;
  onAddToPlaylist: (id: string) => void;
  onDelete: (id: string) => void;
}

/** Favourite, add to queue, add to playlist. */
export function EntryButtons({ asset, isFavorite, onToggleFavorite, onAddToPlaylist }: { asset: Asset } & AudioEntryActions) {
  const { t } = useTranslation("player");
  return (
    <div className="flex shrink-0 items-center">
      <TipButton
        label={t(isFavorite ? "removeFavorite" : "addFavorite")}
        data-testid="entry-favorite"
        aria-pressed={isFavorite}
        className={mergeClasses(isFavorite && "text-red-500")}
        onClick={() => onToggleFavorite(asset.id)}
      >
        <Heart className={mergeClasses(isFavorite && "fill-current")} />
      </TipButton>
      <TipButton label={t("addToQueue")} data-testid="entry-queue" onClick={() => useAudioPlayerStore.getState().addToQueue(asset.id)}>
        <ListEnd />
      </TipButton>
      <TipButton label={t("addToPlaylist")} data-testid="entry-playlist" onClick={() => onAddToPlaylist(asset.id)}>
        <ListPlus />
      </TipButton>
    </div>
  );
}

/** The entry's menu (edit genre, delete) and the genre popup it opens below itself. */
export function EntryMenu({
  asset,
  onUpdateGenre,
  onDelete,
  className,
}: { asset: Asset; className?: string } & Pick<AudioEntryActions, "onUpdateGenre" | "onDelete">) {
  const { t } = useTranslation("player");
  const [editing, setEditing] = useState(false);
  return (
    <div className={mergeClasses("relative", className)}>
      <DropdownMenu>
        <DropdownMenuTrigger
          render={<Button variant="ghost" size="icon-sm" data-testid="entry-menu" aria-label={t("moreOptions")} />}
        >
          <EllipsisVertical />
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end" className="w-auto min-w-[180px]">
          <DropdownMenuItem onClick={() => setEditing(true)}>
            <Tag />
            {t("editGenre")}
          </DropdownMenuItem>
          <DropdownMenuItem variant="destructive" onClick={() => onDelete(asset.id)}>
            <Trash2 />
            {t("delete")}
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
      <GenreEditor asset={asset} onUpdate={onUpdateGenre} open={editing} onOpenChange={setEditing} />
    </div>
  );
}
