import { useCallback, useMemo } from "react";
import type { Asset } from "./assetLoader";
import { seekOrStart, togglePlayAsset } from "./playback";
import { useAudioPlayerStore } from "./playerStore";
import { parseWaveformData } from "./waveformMath";

const store = useAudioPlayerStore;

/** How a screen starts an asset that is not the loaded one (from `startTime`, 0 by default). */
export type PlayFunction = (id: string, startTime?: number) => void;

/**
 * What one library entry shows of the player, and its play and seek: the loaded
 * asset pauses and resumes, another starts through `play` (a stable function).
 * Each value is selected on its own, and the position is left to the entry's
 * waveform: the 100 ms updates redraw no entry itself.
 */
export function useAudioEntry(asset: Asset, play: PlayFunction) {
  const id = asset.id;
  // One number for all: 0 not loaded, 1 loaded and paused, 2 playing, 3 to play
  // once its file is in (a press then keeps it from starting).
  const state = store((s) => (s.playingId !== id ? 0 : !s.isPlayingState ? 1 : s.loadingTrack ? 3 : 2));
  const isLoaded = state > 0;
  const playing = state === 2;
  const loading = state === 3;
  const duration = store((s) => s.audioDuration[id]);
  const waveformData = useMemo(() => parseWaveformData(asset.waveformData), [asset.waveformData]);
  const onToggle = useCallback(() => togglePlayAsset(id, play), [id, play]);
  const onSeek = useCallback((f: number) => seekOrStart(id, f, (start) => play(id, start)), [id, play]);
  return { isLoaded, playing, loading, duration, waveformData, onToggle, onSeek };
}

export type AudioEntry = ReturnType<typeof useAudioEntry>;
