import { useCallback, useMemo } from "react";
import type { Asset } from "../../audio/assetLoader";
import { seekOrStart, togglePlayAsset } from "../../audio/playback";
import { useAudioPlayerStore } from "../../audio/playerStore";
import { parseWaveformData, progressOf } from "../../audio/waveformMath";

const store = useAudioPlayerStore;

/**
 * What one library entry shows of the player. Each value is selected on its own,
 * so the 100 ms position updates redraw only the entry of the loaded track.
 */
export function useAudioEntry(asset: Asset) {
  const id = asset.id;
  const isLoaded = store((s) => s.playingId === id);
  const playing = store((s) => s.playingId === id && s.isPlayingState);
  const time = store((s) => (s.playingId === id ? s.audioCurrentTime : 0));
  const duration = store((s) => s.audioDuration[id]);
  const waveformData = useMemo(() => parseWaveformData(asset.waveformData), [asset.waveformData]);
  const onToggle = useCallback(() => togglePlayAsset(id), [id]);
  const onSeek = useCallback((f: number) => seekOrStart(id, f, (start) => store.getState().playAsset(id, start)), [id]);
  return { isLoaded, playing, duration, progress: isLoaded ? progressOf(time, duration) : 0, waveformData, onToggle, onSeek };
}

/** The callbacks a library entry gets from the page. */
export interface AudioEntryActions {
  isFavorite: boolean;
  onToggleFavorite: (id: string) => void;
  onUpdateGenre: (id: string, genre: string) => void;
  onAddToPlaylist: (id: string) => void;
  onDelete: (id: string) => void;
}
