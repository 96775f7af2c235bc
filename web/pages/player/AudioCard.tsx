import { memo } from "react";
import type { Asset } from "../../audio/assetLoader";
import { GenreChips } from "../../audio/GenreChips";
import { EntryWaveform } from "../../audio/EntryWaveform";
import { playInQueue } from "../../audio/playback";
import { useAudioEntry } from "../../audio/useAudioEntry";
import { mergeClasses } from "../../components/ui/mergeClasses";
import { EntryButtons, EntryMenu, type AudioEntryActions } from "./EntryActions";
import { EntryCover } from "./EntryCover";

/** A library entry in the grid view. */
export const AudioCard = memo(function AudioCard(props: { asset: Asset } & AudioEntryActions) {
  const { asset } = props;
  const entry = useAudioEntry(asset, playInQueue);
  return (
    <div data-testid="audio-card" data-asset-id={asset.id} className="group rounded-xl border p-3 transition-colors hover:border-primary/30">
      <EntryCover asset={asset} entry={entry} look="card">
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
      </EntryCover>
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
