import { ListMusic, Pause, Play, Volume2 } from "lucide-react";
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

/** A library entry in the list view. */
export const AudioRow = memo(function AudioRow(props: { asset: Asset; index: number } & AudioEntryActions) {
  const { asset, index } = props;
  const { t } = useTranslation("player");
  const entry = useAudioEntry(asset);
  const cover = useAssetFileUrl(asset.coverAssetId);
  return (
    <div data-testid="audio-row" data-asset-id={asset.id} className="group flex items-center gap-3 rounded-lg border p-3 hover:bg-accent/30">
      <span className="flex w-6 shrink-0 justify-center text-xs text-muted-foreground">
        {entry.playing ? <Volume2 className="size-4 text-primary" /> : index + 1}
      </span>
      <div className="relative size-10 shrink-0 overflow-hidden rounded bg-muted">
        {cover ? (
          <img src={cover} alt={asset.originalName} loading="lazy" className="size-full object-cover" />
        ) : (
          <div className="flex size-full items-center justify-center bg-lime/5">
            <ListMusic className="size-4 text-lime/40" />
          </div>
        )}
        <span className="absolute right-0 bottom-0 rounded-tl bg-black/60 px-0.5 font-mono text-[8px] text-white">
          {formatTime(entry.duration ?? 0)}
        </span>
        <button
          type="button"
          data-testid="entry-play"
          aria-label={t(entry.playing ? "pause" : "play")}
          aria-pressed={entry.playing}
          className={mergeClasses(
            "absolute inset-0 flex items-center justify-center",
            entry.isLoaded ? "bg-lime/60 text-black" : "bg-black/40 text-white opacity-0 group-hover:opacity-100 focus-visible:opacity-100",
          )}
          onClick={entry.onToggle}
        >
          {entry.playing ? <Pause className="size-4" /> : <Play className="size-4" />}
        </button>
      </div>
      <div className="w-36 min-w-0 shrink-0 sm:w-44 md:w-52">
        <div className="truncate text-sm" title={asset.originalName}>
          {asset.originalName}
        </div>
        <GenreChips genre={asset.genre} />
      </div>
      <div className="min-w-0 flex-1">
        <EntryWaveform
          loaded={entry.isLoaded}
          assetId={asset.id}
          waveformData={entry.waveformData}
          isPlaying={entry.playing}
          duration={entry.duration}
          onSeek={entry.onSeek}
        />
      </div>
      <EntryButtons {...props} />
      <EntryMenu asset={asset} onUpdateGenre={props.onUpdateGenre} onDelete={props.onDelete} />
    </div>
  );
});
