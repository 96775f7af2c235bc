import { useCallback, useMemo } from "react";
import type { Asset } from "../../audio/assetLoader";
import { loadAssetUrl } from "../../audio/assetProxy";
import { seekOrStart, toggleLoadedPlayback } from "../../audio/playback";
import { useAudioPlayerStore } from "../../audio/playerStore";
import { formatTime, parseWaveformData, progressOf } from "../../audio/waveformMath";

const store = useAudioPlayerStore;

/** Plays an asset outside the queue (the queue goes on after it), or pauses and resumes it. */
async function playHere(id: string, startTime = 0) {
  if (store.getState().playingId === id) return toggleLoadedPlayback();
  const url = await loadAssetUrl(id);
  store.getState().playOutsideQueue(id, url ?? "", startTime);
}

/** The player as one audio asset of the assets page sees it; only the loaded one follows the position. */
export function useAssetAudio(asset: Asset) {
  const id = asset.id;
  const isLoaded = store((s) => s.playingId === id);
  const playing = store((s) => s.playingId === id && s.isPlayingState);
  const time = store((s) => (s.playingId === id ? s.audioCurrentTime : 0));
  const duration = store((s) => s.audioDuration[id]);
  const waveformData = useMemo(() => parseWaveformData(asset.waveformData), [asset.waveformData]);
  const onToggle = useCallback(() => void playHere(id), [id]);
  const onSeek = useCallback((f: number) => seekOrStart(id, f, (start) => void playHere(id, start)), [id]);
  return {
    isLoaded,
    playing,
    duration,
    progress: isLoaded ? progressOf(time, duration) : 0,
    timeLine: `${isLoaded ? formatTime(time) : "0:00"} / ${formatTime(duration ?? 0)}`,
    waveformData,
    onToggle,
    onSeek,
  };
}
