import { ChevronDown, ChevronUp, ListEnd, Trash2, Volume2, X } from "lucide-react";
import { useEffect, useMemo, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/ui/button";
import { mergeClasses } from "../components/ui/mergeClasses";
import type { Asset } from "./assetLoader";
import { CoverTile } from "./CoverTile";
import { useAudioPlayerStore } from "./playerStore";
import { TipButton } from "./TipButton";

const store = useAudioPlayerStore;

/** The play queue beside the library; keeps the queue to assets that still exist. */
export function QueuePanel({
  allAssets,
  onClose,
  className,
}: {
  allAssets: readonly Asset[] | undefined;
  onClose: () => void;
  className?: string;
}) {
  const { t } = useTranslation("player");
  const queue = store((s) => s.queue);
  const queueIndex = store((s) => s.queueIndex);
  // A track started outside the queue (from the assets page) plays while the queue
  // keeps its place: the current entry then shows its number, not the speaker.
  const isPlaying = store((s) => s.isPlayingState && s.playingId === s.queue[s.queueIndex]);
  const byId = useMemo(() => new Map((allAssets ?? []).map((a) => [a.id, a])), [allAssets]);

  useEffect(() => {
    if (allAssets) store.getState().filterQueueByAvailableAssets(new Set(allAssets.map((a) => a.id)));
  }, [allAssets]);

  const onButton = (e: MouseEvent, fn: () => void) => {
    e.stopPropagation();
    fn();
  };

  return (
    <aside data-testid="queue-panel" className={mergeClasses("flex w-80 shrink-0 flex-col border-l bg-card", className)}>
      <div className="flex items-center gap-2 border-b p-4">
        <h2 className="text-sm font-semibold">{t("queue")}</h2>
        {queue.length > 0 && <span className="rounded-full bg-muted px-2 text-xs text-muted-foreground">{queue.length}</span>}
        <div className="flex-1" />
        {queue.length > 0 && (
          <Button variant="ghost" size="sm" onClick={() => store.getState().setQueue([])}>
            {t("clear")}
          </Button>
        )}
        <TipButton label={t("closeQueue")} data-testid="queue-close" onClick={onClose}>
          <X />
        </TipButton>
      </div>
      {queue.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-2 text-sm text-muted-foreground">
          <ListEnd className="size-8 opacity-20" />
          {t("emptyQueue")}
        </div>
      ) : (
        <ol className="flex-1 space-y-1 overflow-y-auto p-2">
          {queue.map((id, position) => {
            const asset = byId.get(id);
            if (!asset) return null;
            const isCurrent = position === queueIndex;
            return (
              <li
                key={`${position}-${id}`}
                data-testid="queue-entry"
                aria-current={isCurrent || undefined}
                className={mergeClasses(
                  "group flex cursor-pointer items-center gap-2 rounded-lg px-2 py-1.5 text-sm",
                  isCurrent ? "bg-primary/15 text-primary" : "text-muted-foreground hover:text-foreground",
                )}
                onClick={() => store.getState().playQueueEntry(position)}
              >
                <span className="flex w-5 shrink-0 justify-center text-xs">
                  {isCurrent && isPlaying ? <Volume2 className="size-4" /> : position + 1}
                </span>
                <CoverTile coverAssetId={asset.coverAssetId} className="size-8" iconClassName="size-3" />
                <span className="min-w-0 flex-1 truncate">{asset.originalName}</span>
                <span className="hidden shrink-0 items-center group-hover:flex group-focus-within:flex">
                  <TipButton
                    label={t("moveUp")}
                    size="icon-xs"
                    disabled={position === 0}
                    onClick={(e) => onButton(e, () => store.getState().moveQueueItem(position, position - 1))}
                  >
                    <ChevronUp />
                  </TipButton>
                  <TipButton
                    label={t("moveDown")}
                    size="icon-xs"
                    disabled={position === queue.length - 1}
                    onClick={(e) => onButton(e, () => store.getState().moveQueueItem(position, position + 1))}
                  >
                    <ChevronDown />
                  </TipButton>
                  <TipButton
                    label={t("remove")}
                    size="icon-xs"
                    className="hover:text-red-500"
                    onClick={(e) => onButton(e, () => store.getState().removeFromQueue(id))}
                  >
                    <Trash2 />
                  </TipButton>
                </span>
              </li>
            );
          })}
        </ol>
      )}
    </aside>
  );
}
