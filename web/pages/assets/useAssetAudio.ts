import { useCallback, useMemo } from "react";
import type { Asset } from "../../audio/assetLoader";
import { loadAssetUrl } from "../../audio/assetProxy";
import { seekOrStart, toggleLoadedPlayback } from "../../audio/playback";
import { useAudioPlayerStore } from "../../audio/playerStore";
import { parseWaveformData } from "../../audio/waveformMath";

const store = useAudioPlayerStore;

/** Plays an asset outside the queue (the queue goes on after it), or pauses and resumes it. */
async function playHere(id: string, startTime = 0) {
  if (store.getState().playingId === id) return toggleLoadedPlayback();
  const url = await loadAssetUrl(id);
  store.getState().playOutsideQueue(id, url ?? "", startTime);
}

/** The player as one audio asset of the assets page sees it; the position is left to its waveform and time line. */
export function useAssetAudio(asset: Asset) {
  const id = asset.id;
  // One number for both: 0 not loaded, 1 loaded and paused, 2 playing.
  const state = store((s) => (s.playingId !== id ? 0 : s.isPlayingState ? 2 : 1));
  const isLoaded = state > 0;
  const playing = state === 2;
  const duration = store((s) => s.audioDuration[id]);
  const waveformData = useMemo(() => parseWaveformData(asset.waveformData), [asset.waveformData]);
  const onToggle = useCallback(() => void playHere(id), [id]);
  const onSeek = useCallback((f: number) => seekOrStart(id, f, (start) => void playHere(id, start)), [id]);
  return { isLoaded, playing, duration, waveformData, onToggle, onSeek };
}
