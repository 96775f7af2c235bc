import { useCallback, useMemo } from "react";
import type { Asset } from "../../audio/assetLoader";
import { seekOrStart, togglePlayAsset } from "../../audio/playback";
import { useAudioPlayerStore } from "../../audio/playerStore";
import { parseWaveformData } from "../../audio/waveformMath";

const store = useAudioPlayerStore;

/**
 * What one library entry shows of the player. Each value is selected on its own,
 * and the position is left to the entry's waveform: the 100 ms updates redraw
 * no entry itself.
 */
export function useAudioEntry(asset: Asset) {
  const id = asset.id;
  // One number for both: 0 not loaded, 1 loaded and paused, 2 playing.
  const state = store((s) => (s.playingId !== id ? 0 : s.isPlayingState ? 2 : 1));
  const isLoaded = state > 0;
  const playing = state === 2;
  const duration = store((s) => s.audioDuration[id]);
  const waveformData = useMemo(() => parseWaveformData(asset.waveformData), [asset.waveformData]);
  const onToggle = useCallback(() => togglePlayAsset(id), [id]);
  const onSeek = useCallback((f: number) => seekOrStart(id, f, (start) => store.getState().playAsset(id, start)), [id]);
  return { isLoaded, playing, duration, waveformData, onToggle, onSeek };
}

/** The callbacks a library entry gets from the page. */
export interface AudioEntryActions {
  isFavorite: boolean;
  onToggleFavorite: (id: string) => void;
  onUpdateGenre: (id: string, genre: string) => void;
  onAddToPlaylist: (id: string) => void;
  onDelete: (id: string) => void;
}
