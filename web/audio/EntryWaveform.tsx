import { useMemo, useSyncExternalStore } from "react";
import { useAudioPlayerStore } from "./playerStore";
import type { ProgressFeed } from "./useProgressLayers";
import { Waveform, type WaveformProps } from "./Waveform";
import { formatTime, progressOf } from "./waveformMath";

const store = useAudioPlayerStore;
const unsubscribed = () => () => undefined;

/** The played fraction of an asset while it is the loaded track (0 otherwise), as a waveform follows it. */
export function useProgressFeed(id: string): ProgressFeed {
  return useMemo(
    () => ({
      get: () => {
        const s = store.getState();
        if (s.playingId !== id) return { at: 0, perSecond: 0 };
        const duration = s.audioDuration[id];
        return {
          at: progressOf(s.audioCurrentTime, duration),
          perSecond: s.isPlayingState && !s.loadingTrack && duration && duration > 0 ? 1 / duration : 0,
        };
      },
      subscribe: store.subscribe,
    }),
    [id],
  );
}

/**
 * Follows the position only while `loaded`: every entry of a long list would
 * otherwise run its selector on each 100 ms position update.
 */
function useWhileLoaded<T>(loaded: boolean, read: () => T, idle: T): T {
  return useSyncExternalStore(loaded ? store.subscribe : unsubscribed, loaded ? read : () => idle);
}

/** A library entry's waveform; only the loaded entry's follows the position, and without redrawing the entry. */
export function EntryWaveform({ loaded, ...props }: Omit<WaveformProps, "progress"> & { loaded: boolean }) {
  const feed = useProgressFeed(props.assetId);
  return <Waveform {...props} progress={loaded ? feed : 0} />;
}

/** "position / duration" of an entry: the position only while it is the loaded track. */
export function EntryTime({ loaded, duration, className }: { loaded: boolean; duration?: number; className?: string }) {
  // Whole seconds: the text changes once a second, not with every update.
  const seconds = useWhileLoaded(loaded, () => Math.floor(store.getState().audioCurrentTime), 0);
  return <div className={className}>{`${formatTime(seconds)} / ${formatTime(duration ?? 0)}`}</div>;
}
