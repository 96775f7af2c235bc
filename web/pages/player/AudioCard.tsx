import { ListMusic, Pause, Play } from "lucide-react";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import type { Asset } from "../../audio/assetLoader";
import { useAssetFileUrl } from "../../audio/assetProxy";
import { GenreChips } from "../../audio/GenreChips";
import { EntryWaveform } from "../../audio/EntryWaveform";
import { formatTime } from "../../audio/waveformMath";
import { mergeClasses } from "../../components/ui/mergeClasses";
import { EntryButtons, EntryMenu } from "./EntryActions";
import { useAudioEntry, type AudioEntryActions } from "./useAudioEntry";

/** A library entry in the grid view. */
export const AudioCard = memo(function AudioCard(props: { asset: Asset } & AudioEntryActions) {
  const { asset } = props;
  const { t } = useTranslation("player");
  const entry = useAudioEntry(asset);
  const cover = useAssetFileUrl(asset.coverAssetId);
  return (
    <div data-testid="audio-card" data-asset-id={asset.id} className="group rounded-xl border p-3 transition-colors hover:border-primary/30">
      <div className="relative aspect-square overflow-hidden rounded-lg bg-muted">
        {cover ? (
          <img src={cover} alt={asset.originalName} loading="lazy" className="size-full object-cover" />
        ) : (
          <div className="flex size-full items-center justify-center bg-lime/5">
            <ListMusic className="size-10 text-lime/40" />
          </div>
        )}
        <span className="absolute top-2 left-2 rounded bg-black/60 px-1.5 py-0.5 font-mono text-[10px] text-white">
          {formatTime(entry.duration ?? 0)}
        </span>
        <button
          type="button"
          data-testid="entry-play"
          aria-label={t(entry.playing ? "pause" : "play")}
          aria-pressed={entry.playing}
          className="absolute inset-0 z-10 flex items-center justify-center bg-black/40 opacity-0 transition-opacity group-hover:opacity-100 focus-visible:opacity-100"
          onClick={entry.onToggle}
        >
          <span className="flex size-10 items-center justify-center rounded-full bg-lime text-black">
            {entry.playing ? <Pause className="size-5" /> : <Play className="size-5" />}
          </span>
        </button>
        {/* The strip takes its own clicks: a click on it seeks rather than toggling play. */}
        <div className="absolute inset-x-0 bottom-0 z-20 h-6 bg-linear-to-t from-black/80 to-transparent">
          <div className="absolute inset-x-2 bottom-1">
            <EntryWaveform
              loaded={entry.isLoaded}
              assetId={asset.id}
              waveformData={entry.waveformData}
              isPlaying={entry.playing}
              duration={entry.duration}
              onSeek={entry.onSeek}
              barHeight={6}
            />
          </div>
        </div>
        <EntryMenu
          asset={asset}
          onUpdateGenre={props.onUpdateGenre}
          onDelete={props.onDelete}
          className={mergeClasses(
            "absolute top-1 right-1 z-30 opacity-0 group-hover:opacity-100 focus-within:opacity-100",
            "[&_[data-testid=entry-menu]]:size-7 [&_[data-testid=entry-menu]]:bg-black/50",
          )}
        />
      </div>
      <div className="mt-2 min-w-0">
        <div className="truncate text-sm font-medium" title={asset.originalName}>
          {asset.originalName}
        </div>
        <GenreChips genre={asset.genre} />
      </div>
      <div className="mt-1 flex justify-end">
        <EntryButtons {...props} />
      </div>
    </div>
  );
});
