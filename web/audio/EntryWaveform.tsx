import { useSyncExternalStore } from "react";
import { useAudioPlayerStore } from "./playerStore";
import { Waveform, type WaveformProps } from "./Waveform";
import { formatTime, progressOf } from "./waveformMath";

const store = useAudioPlayerStore;
const unsubscribed = () => () => undefined;

/**
 * Follows the position only while `loaded`: every entry of a long list would
 * otherwise run its selector on each 100 ms position update.
 */
function useWhileLoaded<T>(loaded: boolean, read: () => T, idle: T): T {
  return useSyncExternalStore(loaded ? store.subscribe : unsubscribed, loaded ? read : () => idle);
}

/** A library entry's waveform; only the loaded entry's follows the position. */
export function EntryWaveform({ loaded, ...props }: Omit<WaveformProps, "progress"> & { loaded: boolean }) {
  const id = props.assetId;
  const progress = useWhileLoaded(loaded, () => {
    const s = store.getState();
    return progressOf(s.audioCurrentTime, s.audioDuration[id]);
  }, 0);
  return <Waveform {...props} progress={progress} />;
}

/** "position / duration" of an entry: the position only while it is the loaded track. */
export function EntryTime({ loaded, duration, className }: { loaded: boolean; duration?: number; className?: string }) {
  // Whole seconds: the text changes once a second, not with every update.
  const seconds = useWhileLoaded(loaded, () => Math.floor(store.getState().audioCurrentTime), 0);
  return <div className={className}>{`${formatTime(seconds)} / ${formatTime(duration ?? 0)}`}</div>;
}
