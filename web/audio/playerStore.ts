// The application's one audio player: what is loaded, the queue, the preferences.
// The player bar makes its audio element follow this store.
import { create } from "zustand";
import { getAssetUrl } from "./assetProxy";
import { DEFAULT_VOLUME, loadAudioSession, readRepeatMode, readVolume, saveAudioSession, type AudioSession } from "./audioSession";
import { loadPlayerSettings } from "./playerSettings";
import {
  entryAt,
  filterQueue,
  moveQueueItem as moveInQueue,
  nextStep,
  previousStep,
  removeFromQueue as removeInQueue,
  type RepeatMode,
} from "./queue";

export type { RepeatMode } from "./queue";

/** The player bar's audio element while a bar is mounted. */
export const audioElementRef: { current: HTMLAudioElement | null } = { current: null };

/** A request to play `id` from `startTime`; `seq` tells requests for the same asset apart. */
export interface PlayRequest {
  seq: number;
  id: string;
  startTime: number;
}

export interface PlayerState {
  playingId: string | null;
  src: string | null;
  audioDuration: Record<string, number>;
  audioCurrentTime: number;
  volume: number;
  isMuted: boolean;
  isPlayingState: boolean;
  queue: string[];
  queueIndex: number;
  repeatMode: RepeatMode;
  shuffle: boolean;
  showQueuePanel: boolean;
  /** The last play request; the bar replays the loaded asset when a request names it again. */
  playRequest: PlayRequest | null;
  /** The chosen track's file is not in the element yet: nothing sounds until it is. */
  loadingTrack: boolean;

  setPlayingId(id: string | null): void;
  setSrc(src: string | null): void;
  setAudioCurrentTime(t: number): void;
  setIsPlayingState(playing: boolean): void;
  setQueue(queue: string[]): void;
  setQueueIndex(index: number): void;
  setAudioDuration(update: (old: Record<string, number>) => Record<string, number>): void;
  setLoadingTrack(loading: boolean): void;
  setVolume(volume: number): void;
  setIsMuted(muted: boolean): void;
  addToQueue(id: string): void;
  removeFromQueue(id: string): void;
  moveQueueItem(from: number, to: number): void;
  nextTrack(): void;
  previousTrack(): void;
  playAsset(id: string, startTime?: number): void;
  /** Plays the queue's entry at `index` and keeps that position (the queue may hold an id twice). */
  playQueueEntry(index: number): void;
  /** Plays an asset from `src` without touching the queue (the assets page). */
  playOutsideQueue(id: string, src: string, startTime?: number): void;
  playPlaylist(ids: string[], start?: number): void;
  setRepeatMode(mode: RepeatMode): void;
  toggleRepeat(): void;
  toggleShuffle(): void;
  toggleQueuePanel(): void;
  saveSession(): Promise<void>;
  /**
   * Restores the saved session. `asLeft`: the page replaces one that was lost
   * (its process ended) and comes back as the session left it, playing if it
   * played, whatever the start-up settings say.
   */
  loadSession(available: ReadonlySet<string>, asLeft?: boolean): Promise<void>;
  filterQueueByAvailableAssets(available: ReadonlySet<string>): void;
  /** A deleted asset: it leaves the queue, and playback stops when it is the loaded track. */
  forgetAsset(id: string): void;
}

export const VOLUME_KEY = "audioVolume";
export const MUTED_KEY = "audioMuted";
export const REPEAT_KEY = "audioRepeatMode";
export const SHUFFLE_KEY = "audioShuffle";

function readKey(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeKey(key: string, value: string) {
  try {
    localStorage.setItem(key, value);
  } catch (error) {
    console.warn(`Failed to save ${key} to localStorage:`, error);
  }
}

/** The four preferences as browser storage holds them; anything unreadable takes its default. */
export function storedPreferences() {
  const volume = readKey(VOLUME_KEY);
  return {
    volume: volume ? readVolume(Number(volume)) : DEFAULT_VOLUME,
    isMuted: readKey(MUTED_KEY) === "true",
    repeatMode: readRepeatMode(readKey(REPEAT_KEY)),
    shuffle: readKey(SHUFFLE_KEY) === "true",
  };
}

/** The session record of the store's current fields. */
export function sessionOf(s: PlayerState, timestamp = Date.now()): AudioSession {
  return {
    playingId: s.playingId,
    audioCurrentTime: s.audioCurrentTime,
    queue: s.queue,
    queueIndex: s.queueIndex,
    volume: s.volume,
    isMuted: s.isMuted,
    isPlayingState: s.isPlayingState,
    repeatMode: s.repeatMode,
    shuffle: s.shuffle,
    timestamp,
  };
}

let requestSeq = 0;

export const useAudioPlayerStore = create<PlayerState>()((set, get) => {
  const stopped = { playingId: null, src: null, audioCurrentTime: 0, isPlayingState: false, loadingTrack: false } as const;

  function startTrack(id: string, src: string, startTime: number, playing: boolean) {
    set({
      playingId: id,
      src,
      audioCurrentTime: startTime,
      isPlayingState: playing,
      playRequest: { seq: ++requestSeq, id, startTime },
    });
  }

  function playAt(index: number) {
    const entry = entryAt(get().queue, index);
    if (!entry) return set(stopped);
    set({ queueIndex: entry.index });
    startTrack(entry.id, getAssetUrl(entry.id), 0, true);
  }

  return {
    playingId: null,
    src: null,
    audioDuration: {},
    audioCurrentTime: 0,
    ...storedPreferences(),
    isPlayingState: false,
    queue: [],
    queueIndex: 0,
    showQueuePanel: false,
    playRequest: null,
    loadingTrack: false,

    setPlayingId: (playingId) => set({ playingId }),
    setSrc: (src) => set({ src }),
    setAudioCurrentTime: (audioCurrentTime) => set({ audioCurrentTime }),
    setIsPlayingState: (isPlayingState) => set({ isPlayingState }),
    setQueue: (queue) => set({ queue }),
    setQueueIndex: (queueIndex) => set({ queueIndex }),
    setAudioDuration: (update) => set((s) => ({ audioDuration: update(s.audioDuration) })),
    setLoadingTrack: (loadingTrack) => {
      if (get().loadingTrack !== loadingTrack) set({ loadingTrack });
    },
    setVolume: (volume) => {
      const v = readVolume(volume);
      writeKey(VOLUME_KEY, String(v));
      set({ volume: v });
    },
    setIsMuted: (isMuted) => {
      writeKey(MUTED_KEY, String(isMuted));
      set({ isMuted });
    },

    addToQueue: (id) => {
      if (!get().queue.includes(id)) set((s) => ({ queue: [...s.queue, id] }));
    },
    removeFromQueue: (id) => {
      const s = get();
      const next = removeInQueue(s, id);
      if (!next) return;
      set(next);
      if (next.queue.length === 0) set(stopped);
      else if (id === s.playingId) playAt(next.queueIndex);
    },
    moveQueueItem: (from, to) => {
      const next = moveInQueue(get(), from, to);
      if (next) set(next);
    },
    nextTrack: () => {
      const s = get();
      const step = nextStep(s, s.repeatMode, s.shuffle);
      if (step && "stop" in step) set(stopped);
      else if (step) playAt(step.play);
    },
    previousTrack: () => {
      const s = get();
      const step = previousStep(s, s.repeatMode, s.shuffle);
      if (step && "play" in step) playAt(step.play);
    },
    playAsset: (id, startTime = 0) => {
      const at = get().queue.indexOf(id);
      set(at >= 0 ? { queueIndex: at } : { queue: [id], queueIndex: 0 });
      startTrack(id, getAssetUrl(id), startTime, true);
    },
    playQueueEntry: (index) => playAt(index),
    playOutsideQueue: (id, src, startTime = 0) => startTrack(id, src, startTime, true),
    playPlaylist: (ids, start = 0) => {
      if (ids.length === 0) return;
      set({ queue: [...ids] });
      playAt(Math.min(Math.max(0, start), ids.length - 1));
    },

    setRepeatMode: (mode) => {
      writeKey(REPEAT_KEY, mode);
      set({ repeatMode: mode });
    },
    toggleRepeat: () => {
      const order: Record<RepeatMode, RepeatMode> = { off: "all", all: "one", one: "off" };
      get().setRepeatMode(order[get().repeatMode]);
    },
    toggleShuffle: () => {
      const shuffle = !get().shuffle;
      writeKey(SHUFFLE_KEY, String(shuffle));
      set({ shuffle });
    },
    toggleQueuePanel: () => set((s) => ({ showQueuePanel: !s.showQueuePanel })),

    saveSession: () => saveAudioSession(sessionOf(get())),

    loadSession: async (available, asLeft = false) => {
      const [session, startSettings] = await Promise.all([loadAudioSession(), loadPlayerSettings()]);
      if (!session) return;
      const settings = asLeft
        ? { resumePlaybackOnStartup: true, restoreQueueOnStartup: true, autoPlayOnResume: session.isPlayingState }
        : startSettings;
      const queue = session.queue.filter((id) => available.has(id));
      const resumed = session.playingId && available.has(session.playingId) ? session.playingId : null;

      get().setVolume(session.volume);
      get().setIsMuted(session.isMuted);
      get().setRepeatMode(session.repeatMode);
      writeKey(SHUFFLE_KEY, String(session.shuffle));
      set({ shuffle: session.shuffle });

      if (settings.restoreQueueOnStartup) set({ queue });
      if (settings.resumePlaybackOnStartup) {
        const track = resumed ?? entryAt(queue, session.queueIndex)?.id ?? null;
        if (!track) return;
        const at = queue.indexOf(track);
        set(at >= 0 ? { queue, queueIndex: at } : { queue: [track], queueIndex: 0 });
        // The saved position belongs to the saved track: a track standing in for a
        // deleted one starts from its beginning.
        startTrack(track, getAssetUrl(track), resumed ? session.audioCurrentTime : 0, settings.autoPlayOnResume);
      } else if (settings.restoreQueueOnStartup && queue.length > 0) {
        set({ queueIndex: Math.max(0, Math.min(session.queueIndex, queue.length - 1)) });
      }
    },

    filterQueueByAvailableAssets: (available) => {
      const s = get();
      const next = filterQueue(s, available);
      if (!next) return;
      set(next);
      if (s.playingId && !available.has(s.playingId)) {
        if (next.queue.length > 0) playAt(next.queueIndex);
        else set(stopped);
      }
    },

    forgetAsset: (id) => {
      const s = get();
      const next = removeInQueue(s, id);
      if (next) set(next);
      // Silence, not the next track: the user deleted what played, and a paused
      // track must not give way to one that sounds.
      if (s.playingId === id) set(stopped);
    },
  };
});
