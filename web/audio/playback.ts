// Direct control of the player bar's audio element, for every screen that plays.
import { audioElementRef, useAudioPlayerStore } from "./playerStore";

/** Why a play() was not started: a new source replacing the old one is no refusal. */
function isAbort(error: unknown): boolean {
  return error instanceof DOMException ? error.name === "AbortError" : (error as { name?: string } | null)?.name === "AbortError";
}

/**
 * Asks the element to play. A refusal (the web view's autoplay rule, a file it
 * cannot play) leaves the track paused; a play cut short because the source
 * changed leaves the playing state alone, since the new source plays on.
 */
export function playElement(el: HTMLMediaElement): void {
  let started: Promise<void> | undefined;
  try {
    started = el.play();
  } catch (error) {
    if (!isAbort(error)) useAudioPlayerStore.getState().setIsPlayingState(false);
    return;
  }
  started?.catch((error: unknown) => {
    if (!isAbort(error)) useAudioPlayerStore.getState().setIsPlayingState(false);
  });
}

/**
 * The player bar's play/pause while a bar is mounted. Its engine knows what the
 * element alone does not tell: while a file still loads the element is paused,
 * and the wish to play decides.
 */
export const playPauseRef: { current: (() => void) | null } = { current: null };

/** Pauses the loaded track when it plays (or is to play once loaded), else asks it to play. */
export function toggleLoadedPlayback(): void {
  playPauseRef.current?.();
}

/** Moves the loaded track `id` to `fraction` of its learned duration; nothing without one. */
export function seekLoaded(id: string, fraction: number, duration = useAudioPlayerStore.getState().audioDuration[id]): void {
  const el = audioElementRef.current;
  if (!el || !duration) return;
  el.currentTime = duration * fraction;
  useAudioPlayerStore.getState().setAudioCurrentTime(duration * fraction);
}

/** The player page plays an asset through the queue (it becomes the queue unless the queue holds it). */
export function playInQueue(id: string, startTime = 0): void {
  useAudioPlayerStore.getState().playAsset(id, startTime);
}

/** Plays an asset (through `play`, the queue's by default), or pauses and resumes it when it is the loaded one. */
export function togglePlayAsset(id: string, play: (id: string) => void = playInQueue): void {
  if (useAudioPlayerStore.getState().playingId === id) toggleLoadedPlayback();
  else play(id);
}

/**
 * A seek on an asset's waveform: within the loaded track, or else the asset
 * starts, at the clicked point when its duration is already known (from 0
 * otherwise). The start travels with the play request, so it never lands on the
 * track that played before while the new file loads.
 */
export function seekOrStart(id: string, fraction: number, start: (startTime: number) => void): void {
  const { playingId, audioDuration } = useAudioPlayerStore.getState();
  const duration = audioDuration[id];
  if (playingId === id) seekLoaded(id, fraction, duration);
  else start(duration ? duration * fraction : 0);
}
