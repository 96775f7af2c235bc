import { ChevronDown, ChevronUp, ListMusic, Pause, Play, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/ui/button";
import { confirmDialog } from "../components/ui/confirm-dialog";
import { CoverTile } from "./CoverTile";
import { GenreChips } from "./GenreChips";
import { togglePlayAsset } from "./playback";
import { useAudioPlayerStore } from "./playerStore";
import { TipButton } from "./TipButton";
import {
  swappedItemIds,
  useDeletePlaylist,
  usePlaylist,
  useRemoveFromPlaylist,
  useReorderPlaylist,
  type PlaylistItem,
} from "./usePlaylists";

const store = useAudioPlayerStore;

export function PlaylistItemRow({
  item,
  index,
  total,
  movesWait = false,
  onRemove,
  onMoveUp,
  onMoveDown,
}: {
  item: PlaylistItem;
  index: number;
  total: number;
  /** A reorder is under way: moving again would start from an order about to change. */
  movesWait?: boolean;
  onRemove: () => void;
  onMoveUp: () => void;
  onMoveDown: () => void;
}) {
  const { t } = useTranslation("player");
  const playing = store((s) => s.playingId === item.assetId && s.isPlayingState);
  return (
    <li data-testid="playlist-item" className="group flex items-center gap-3 rounded-lg border p-3 hover:bg-accent/30">
      <span className="w-5 shrink-0 text-xs text-muted-foreground">{index + 1}</span>
      <CoverTile coverAssetId={item.asset?.coverAssetId} className="size-10" />
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm">{item.asset?.originalName}</div>
        <GenreChips genre={item.asset?.genre} />
      </div>
      <div className="flex shrink-0 items-center opacity-0 group-focus-within:opacity-100 group-hover:opacity-100">
        <TipButton label={t(playing ? "pause" : "play")} onClick={() => togglePlayAsset(item.assetId)}>
          {playing ? <Pause /> : <Play />}
        </TipButton>
        <TipButton label={t("moveUp")} data-testid="item-up" disabled={index === 0 || movesWait} onClick={onMoveUp}>
          <ChevronUp />
        </TipButton>
        <TipButton label={t("moveDown")} data-testid="item-down" disabled={index === total - 1 || movesWait} onClick={onMoveDown}>
          <ChevronDown />
        </TipButton>
        <TipButton label={t("remove")} data-testid="item-remove" className="hover:text-red-500" onClick={onRemove}>
          <Trash2 />
        </TipButton>
      </div>
    </li>
  );
}

/** One playlist with its entries, in the player page's main column. */
export function PlaylistDetail({ playlistId, onBack }: { playlistId: string; onBack: () => void }) {
  const { t } = useTranslation("player");
  const { data: playlist, isFetching } = usePlaylist(playlistId);
  const deletePlaylist = useDeletePlaylist();
  const removeItem = useRemoveFromPlaylist();
  const reorder = useReorderPlaylist();

  if (!playlist) return <div className="py-20 text-center text-sm text-muted-foreground">{t("loadingPlaylist")}</div>;
  const items = playlist.items ?? [];

  const move = (itemId: string, direction: -1 | 1) => {
    const itemIds = swappedItemIds(items, itemId, direction);
    if (itemIds) reorder.mutate({ playlistId, itemIds });
  };
  const onDelete = async () => {
    if (await confirmDialog({ message: t("deletePlaylistConfirm"), destructive: true }))
      deletePlaylist.mutate(playlistId, { onSuccess: onBack });
  };

  return (
    <div data-testid="playlist-detail">
      <div className="mb-6 flex items-start gap-4">
        <div className="min-w-0 flex-1">
          <Button variant="link" size="sm" className="px-0" onClick={onBack}>
            {t("backToAllAudio")}
          </Button>
          <h2 className="truncate text-xl font-semibold">{playlist.name}</h2>
          {playlist.description && <p className="text-sm text-muted-foreground">{playlist.description}</p>}
        </div>
        {items.length > 0 && (
          <Button size="sm" data-testid="play-all" onClick={() => store.getState().playPlaylist(items.map((i) => i.assetId))}>
            <Play />
            {t("playAll")}
          </Button>
        )}
        <Button variant="destructive" size="sm" disabled={deletePlaylist.isPending} onClick={() => void onDelete()}>
          <Trash2 />
          {t("deletePlaylist")}
        </Button>
      </div>
      {items.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-16 text-center text-sm text-muted-foreground">
          <ListMusic className="size-10 opacity-20" />
          <p>{t("emptyPlaylist")}</p>
          <p>{t("addAudioAssetsHint")}</p>
        </div>
      ) : (
        <ol className="space-y-2">
          {items.map((item, index) => (
            <PlaylistItemRow
              key={item.id}
              item={item}
              index={index}
              total={items.length}
              movesWait={reorder.isPending || isFetching}
              onRemove={() => removeItem.mutate({ playlistId, itemId: item.id })}
              onMoveUp={() => move(item.id, -1)}
              onMoveDown={() => move(item.id, 1)}
            />
          ))}
        </ol>
      )}
    </div>
  );
}
