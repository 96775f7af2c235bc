import { Volume2 } from "lucide-react";
import { memo } from "react";
import type { Asset } from "../../audio/assetLoader";
import { GenreChips } from "../../audio/GenreChips";
import { EntryWaveform } from "../../audio/EntryWaveform";
import { playInQueue } from "../../audio/playback";
import { useAudioEntry } from "../../audio/useAudioEntry";
import { EntryButtons, EntryMenu, type AudioEntryActions } from "./EntryActions";
import { EntryCover } from "./EntryCover";

/** A library entry in the list view. */
export const AudioRow = memo(function AudioRow(props: { asset: Asset; index: number } & AudioEntryActions) {
  const { asset, index } = props;
  const entry = useAudioEntry(asset, playInQueue);
  return (
    <div data-testid="audio-row" data-asset-id={asset.id} className="group flex items-center gap-3 rounded-lg border p-3 hover:bg-accent/30">
      <span className="flex w-6 shrink-0 justify-center text-xs text-muted-foreground">
        {entry.playing ? <Volume2 className="size-4 text-primary" /> : index + 1}
      </span>
      <EntryCover asset={asset} entry={entry} look="row" />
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
