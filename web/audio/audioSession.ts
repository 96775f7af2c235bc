// The player's saved session: browser storage always, the native store inside the
// desktop (read first there). Stored values are checked when read and when written,
// so a bad value can neither break the page nor make every later save fail.
import { loadAudioSession as loadNative, storeAudioSession, type AudioSessionPayload } from "../desktop/commands";
import { isDesktop } from "../desktop/core";
import { REPEAT_MODES, type RepeatMode } from "./queue";

export interface AudioSession {
  playingId: string | null;
  audioCurrentTime: number;
  queue: string[];
  queueIndex: number;
  volume: number;
  isMuted: boolean;
  isPlayingState: boolean;
  repeatMode: RepeatMode;
  shuffle: boolean;
  timestamp: number;
}

export const AUDIO_SESSION_KEY = "brevalon_audio_session";
export const DEFAULT_VOLUME = 0.1;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** A finite volume clamped to 0..1; anything else is the default. */
export function readVolume(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : DEFAULT_VOLUME;
}

export function readRepeatMode(v: unknown): RepeatMode {
  return REPEAT_MODES.includes(v as RepeatMode) ? (v as RepeatMode) : "off";
}

const readIndex = (v: unknown) => (typeof v === "number" && Number.isSafeInteger(v) && v >= 0 ? v : 0);
const readSeconds = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? v : 0);
const readBool = (v: unknown) => v === true;
const readTimestamp = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? Math.floor(v) : 0);

export class SessionQueueMissing extends Error {
  constructor() {
    super("the saved audio session has no queue list");
  }
}

/**
 * A session from stored JSON: null when there is none; a record without a queue
 * list is refused (the restore then changes nothing); every other field that is
 * out of range or of the wrong kind takes its default.
 */
export function readAudioSession(value: unknown): AudioSession | null {
  if (!isObject(value)) return null;
  if (!Array.isArray(value.queue)) throw new SessionQueueMissing();
  return {
    playingId: typeof value.playingId === "string" && value.playingId ? value.playingId : null,
    audioCurrentTime: readSeconds(value.audioCurrentTime),
    queue: value.queue.filter((id): id is string => typeof id === "string"),
    queueIndex: readIndex(value.queueIndex),
    volume: readVolume(value.volume),
    isMuted: readBool(value.isMuted),
    isPlayingState: readBool(value.isPlayingState),
    repeatMode: readRepeatMode(value.repeatMode),
    shuffle: readBool(value.shuffle),
    timestamp: readTimestamp(value.timestamp),
  };
}

export function toPayload(s: AudioSession): AudioSessionPayload {
  const clean = readAudioSession(s)!;
  return {
    playing_id: clean.playingId,
    audio_current_time: clean.audioCurrentTime,
    queue: clean.queue,
    queue_index: clean.queueIndex,
    volume: clean.volume,
    is_muted: clean.isMuted,
    is_playing_state: clean.isPlayingState,
    repeat_mode: clean.repeatMode,
    shuffle: clean.shuffle,
    timestamp: clean.timestamp,
  };
}

export function fromPayload(p: AudioSessionPayload): AudioSession | null {
  return readAudioSession({
    playingId: p.playing_id,
    audioCurrentTime: p.audio_current_time,
    queue: p.queue,
    queueIndex: p.queue_index,
    volume: p.volume,
    isMuted: p.is_muted,
    isPlayingState: p.is_playing_state,
    repeatMode: p.repeat_mode,
    shuffle: p.shuffle,
    timestamp: p.timestamp,
  });
}

/** Browser storage only. */
export function saveAudioSessionLocal(session: AudioSession): void {
  try {
    localStorage.setItem(AUDIO_SESSION_KEY, JSON.stringify(readAudioSession(session)));
  } catch (error) {
    console.warn(`Failed to save ${AUDIO_SESSION_KEY} to localStorage:`, error);
  }
}

/** Browser storage, then the native store inside the desktop; never rejects. */
export async function saveAudioSession(session: AudioSession): Promise<void> {
  saveAudioSessionLocal(session);
  if (!isDesktop()) return;
  try {
    await storeAudioSession(toPayload(session));
  } catch (error) {
    console.warn("Failed to save the audio session to the native store:", error);
  }
}

/** The native copy when there is one, else the browser copy, else null. */
export async function loadAudioSession(): Promise<AudioSession | null> {
  if (isDesktop()) {
    try {
      const stored = await loadNative();
      if (stored) return fromPayload(stored);
    } catch (error) {
      console.warn("Failed to load the audio session from the native store:", error);
    }
  }
  let parsed: unknown;
  try {
    const text = localStorage.getItem(AUDIO_SESSION_KEY);
    if (!text) return null;
    parsed = JSON.parse(text);
  } catch (error) {
    console.warn("Failed to parse audio session from localStorage:", error);
    return null;
  }
  return readAudioSession(parsed);
}
