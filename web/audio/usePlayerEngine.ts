// The player bar's engine: makes the one audio element follow the store, feeds the
// position back, restores the saved session once and saves it while playing.
import { useCallback, useEffect, useRef, useState } from "react";
import toast from "react-hot-toast";
import { EXIT_EVENT, type ExitDetail } from "../desktop/core";
import type { Asset } from "./assetLoader";
import { directAssetFileUrl, loadAssetUrl, retainAssetUrl } from "./assetProxy";
import { mediaSourceOf, setMediaSource } from "./mediaSource";
import { takeLostPage } from "./pageRun";
import { playElement, playPauseRef } from "./playback";
import { audioElementRef, useAudioPlayerStore } from "./playerStore";

export const SAMPLE_MS = 100;
export const THROTTLED_SAVE_MS = 5000;
export const DEBOUNCED_SAVE_MS = 2000;
/** A seek is saved once the seeking has rested this long (a drag seeks many times). */
export const SEEK_SAVE_MS = 500;
const HAVE_METADATA = 1;

const store = useAudioPlayerStore;

/** A position written to the store, and when (ms, on the page's clock). */
export interface WrittenPosition {
  time: number;
  at: number;
}

/**
 * Whether a sampled position goes to the store. Only changes anyone sees do: the
 * shown second, or a departure from the pace since the last write (a seek, a
 * stall, a jump) by more than a sampling period. Between them the position's
 * followers run on at the playing pace themselves, so most samples redraw nothing.
 */
export function positionDue(last: WrittenPosition | null, time: number, now: number): boolean {
  if (!last) return true;
  if (Math.floor(time) !== Math.floor(last.time)) return true;
  return Math.abs(time - (last.time + (now - last.at) / 1000)) > SAMPLE_MS / 1000;
}

interface Resolved {
  id: string;
  url: string;
}

export function usePlayerEngine(assets: readonly Asset[] | undefined) {
  const audioRef = useRef<HTMLAudioElement>(null);
  const playingId = store((s) => s.playingId);
  const src = store((s) => s.src);
  const isPlaying = store((s) => s.isPlayingState);
  const volume = store((s) => s.volume);
  const isMuted = store((s) => s.isMuted);
  const playRequest = store((s) => s.playRequest);
  const queue = store((s) => s.queue);
  const queueIndex = store((s) => s.queueIndex);
  const repeatMode = store((s) => s.repeatMode);
  const shuffle = store((s) => s.shuffle);

  const [resolved, setResolved] = useState<Resolved | null>(null);
  // Saves wait for the restore: before it they would overwrite the stored session.
  const [restored, setRestored] = useState(false);
  const restoreStarted = useRef(false);
  // The asset whose file the element holds, and whether that file is still loading.
  const loadedId = useRef<string | null>(null);
  const switching = useRef(false);
  // The element's file failed to load (after every address was tried); Play tries again.
  const failed = useRef(false);
  const [attempt, setAttempt] = useState(0);
  // The asset list, for naming a track in a message.
  const assetsRef = useRef(assets);
  const elementHold = useRef<(() => void) | null>(null);
  const pendingCanPlay = useRef<(() => void) | null>(null);
  // The last position the sampling wrote; a store position other than it was
  // written by someone else (a seek), so the next sample is written too.
  const written = useRef<WrittenPosition | null>(null);
  // The web view's media backend sometimes refuses a loaded file's object URL;
  // the file's own address is tried once before the track counts as unplayable.
  const fallbackTried = useRef(false);

  useEffect(() => {
    audioElementRef.current = audioRef.current;
    assetsRef.current = assets;
  });
  useEffect(() => {
    const el = audioRef.current;
    return () => {
      audioElementRef.current = null;
      if (pendingCanPlay.current) el?.removeEventListener("canplay", pendingCanPlay.current);
      elementHold.current?.();
      elementHold.current = null;
    };
  }, []);

  // The restore: once per mounting, when the full asset list is there. A page
  // standing in for a lost one brings the session back as it was left.
  useEffect(() => {
    if (!assets || restoreStarted.current) return;
    restoreStarted.current = true;
    store
      .getState()
      .loadSession(new Set(assets.map((a) => a.id)), takeLostPage())
      .catch((error: unknown) => console.warn("Failed to restore audio session:", error))
      .finally(() => setRestored(true));
  }, [assets]);

  // The source: the loaded file of the chosen asset, held from before its load.
  useEffect(() => {
    if (!playingId || !src) {
      // Stopped: nothing holds the old file any more, so the loader may give it up;
      // the next play of it waits for a fresh resolution instead of reusing this one.
      setResolved(null);
      return;
    }
    let current = true;
    const release = retainAssetUrl(playingId);
    // Without a result, the file's own address: the store's `src` may be an object
    // URL that nothing holds.
    loadAssetUrl(playingId).then(
      (url) => current && setResolved({ id: playingId, url: url || directAssetFileUrl(playingId) }),
      () => current && setResolved({ id: playingId, url: directAssetFileUrl(playingId) }),
    );
    return () => {
      current = false;
      release();
    };
    // A new attempt (Play after a failed load) resolves the file afresh.
  }, [playingId, src, attempt]);

  // Whether the chosen track waits for its file: the element holds another one
  // (or none), or the chosen one is still starting. The bar says so meanwhile.
  const awaitsFile = useCallback(() => {
    const id = store.getState().playingId;
    return !!id && (loadedId.current !== id || switching.current);
  }, []);
  const showLoading = useCallback(() => store.getState().setLoadingTrack(awaitsFile()), [awaitsFile]);

  // Puts a file into the element; on its first "canplay" it goes to where the
  // track is to start and plays if the store still wants it to. That is the
  // store's position: the play request's start time, or where a seek made while
  // the file loaded moved it (nothing else writes it before the file is in, so a
  // position the old track reached never carries over).
  const loadFile = useCallback(
    (el: HTMLAudioElement, id: string, url: string) => {
      if (pendingCanPlay.current) el.removeEventListener("canplay", pendingCanPlay.current);
      loadedId.current = id;
      switching.current = true;
      failed.current = false;
      const onCanPlay = () => {
        pendingCanPlay.current = null;
        switching.current = false;
        const s = store.getState();
        // Another track chosen meanwhile waits for its own file in silence.
        if (s.playingId === id) {
          if (s.audioCurrentTime > 0) el.currentTime = s.audioCurrentTime;
          if (s.isPlayingState) playElement(el);
        }
        showLoading();
      };
      pendingCanPlay.current = onCanPlay;
      el.addEventListener("canplay", onCanPlay, { once: true });
      setMediaSource(el, url);
      showLoading();
    },
    [showLoading],
  );

  // Until the new file is resolved the element keeps the one it has.
  const active = playingId && src ? resolved : null;

  // Loading the element. The start time is the play request's, so a position the
  // old track reached while the new file was loading never carries over.
  useEffect(() => {
    const el = audioRef.current;
    if (!el) return;
    if (!active) {
      setMediaSource(el, null);
      loadedId.current = null;
      switching.current = false;
      failed.current = false;
      if (pendingCanPlay.current) el.removeEventListener("canplay", pendingCanPlay.current);
      pendingCanPlay.current = null;
      elementHold.current?.();
      elementHold.current = null;
      showLoading();
      return;
    }
    // A try again loads the file afresh, from where the track stands.
    const again = failed.current && loadedId.current === active.id;
    if (mediaSourceOf(el) === active.url && !again) return;
    const previousHold = elementHold.current;
    elementHold.current = retainAssetUrl(active.id);
    previousHold?.();
    fallbackTried.current = false;
    loadFile(el, active.id, active.url);
  }, [active, loadFile, showLoading]);

  // Another track chosen: the one the element holds falls silent at once, not
  // when the new file is in (on a slow link that takes seconds).
  useEffect(() => {
    const el = audioRef.current;
    if (el && playingId && loadedId.current !== playingId && !el.paused) el.pause();
    showLoading();
  }, [playingId, src, playRequest, showLoading]);

  useEffect(() => {
    if (audioRef.current) audioRef.current.volume = isMuted ? 0 : volume;
  }, [isMuted, volume]);

  // A new request for the asset the element already holds: play it again from its start.
  useEffect(() => {
    const el = audioRef.current;
    if (!el || !playRequest || switching.current || loadedId.current !== playRequest.id) return;
    // A file that failed is loaded afresh (from the request's start), not asked to play.
    if (failed.current) return setAttempt((n) => n + 1);
    el.currentTime = playRequest.startTime;
    playElement(el);
  }, [playRequest]);

  // Whether the element holds the chosen track and knows where it stands: not while
  // a file loads, nor when it failed to (its position then says nothing, and
  // writing it would replace the saved one).
  const holdsTrack = useCallback((el: HTMLAudioElement | null, playingId: string | null): el is HTMLAudioElement => {
    return !!el && !!playingId && loadedId.current === playingId && !switching.current && el.readyState >= HAVE_METADATA;
  }, []);

  // Writes the element's position to the store when it holds the chosen track;
  // `due` picks which samples are written.
  const syncPosition = useCallback((due: (time: number, now: number) => boolean = () => true) => {
    const el = audioRef.current;
    const s = store.getState();
    if (!holdsTrack(el, s.playingId)) return;
    const now = performance.now();
    const time = el.currentTime;
    if (!due(time, now) && s.audioCurrentTime === written.current?.time) return;
    s.setAudioCurrentTime(time);
    written.current = { time, at: now };
  }, [holdsTrack]);

  // Every save writes the element's position first, so it stores where the track stands.
  const saveSession = useCallback(() => {
    syncPosition();
    return store.getState().saveSession();
  }, [syncPosition]);

  // Sampling and the throttled save, while playing.
  useEffect(() => {
    if (!isPlaying) return;
    written.current = null;
    const sample = setInterval(() => {
      const el = audioRef.current;
      syncPosition((time, now) => positionDue(written.current, time, now));
      const s = store.getState();
      const id = s.playingId;
      if (!id || !holdsTrack(el, id)) return;
      const d = el.duration;
      if (Number.isFinite(d) && d > 0 && s.audioDuration[id] !== d) s.setAudioDuration((m) => ({ ...m, [id]: d }));
    }, SAMPLE_MS);
    const save = restored ? setInterval(() => void saveSession(), THROTTLED_SAVE_MS) : undefined;
    return () => {
      clearInterval(sample);
      clearInterval(save);
    };
  }, [isPlaying, playingId, restored, syncPosition, holdsTrack, saveSession]);

  // The debounced save after a change of what is played or how.
  useEffect(() => {
    if (!restored) return;
    const timer = setTimeout(() => void saveSession(), DEBOUNCED_SAVE_MS);
    return () => clearTimeout(timer);
  }, [restored, playingId, queue, queueIndex, volume, isMuted, repeatMode, shuffle, saveSession]);

  // A pause, a seek and the page's end are saved at once (a seek once the pointer
  // settles): the next start must find the track where the user left it, not
  // where the last periodic save saw it.
  const seekSave = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const saveNow = useCallback(() => {
    clearTimeout(seekSave.current);
    void saveSession();
  }, [saveSession]);
  useEffect(() => () => clearTimeout(seekSave.current), []);

  useEffect(() => {
    if (!restored) return;
    // The native copy is the one read first at the next start: its call leaves with
    // the page when a window closes, and is answered when the program waits for its
    // pages before it quits.
    const onUnload = () => void saveSession();
    const onExit = (e: Event) => (e as CustomEvent<ExitDetail>).detail?.waitUntil(saveSession());
    window.addEventListener("beforeunload", onUnload);
    window.addEventListener(EXIT_EVENT, onExit);
    return () => {
      window.removeEventListener("beforeunload", onUnload);
      window.removeEventListener(EXIT_EVENT, onExit);
    };
  }, [restored, saveSession]);

  const elementEvents = {
    onPlay: () => store.getState().setIsPlayingState(true),
    onPause: () => {
      // Replacing the source pauses the element, and so does choosing another
      // track: the new track plays on once its file is in.
      if (awaitsFile()) return;
      // A paused track shows exactly where it stopped.
      syncPosition();
      store.getState().setIsPlayingState(false);
      if (restored) saveNow();
    },
    onSeeked: () => {
      if (!restored || switching.current) return;
      clearTimeout(seekSave.current);
      seekSave.current = setTimeout(saveNow, SEEK_SAVE_MS);
    },
    onEnded: () => store.getState().nextTrack(),
    // A paused (restored) track shows its length before it ever plays.
    onDurationChange: () => {
      const el = audioRef.current;
      const id = loadedId.current;
      const d = el?.duration ?? Number.NaN;
      if (id && id === store.getState().playingId && Number.isFinite(d) && d > 0 && store.getState().audioDuration[id] !== d)
        store.getState().setAudioDuration((m) => ({ ...m, [id]: d }));
    },
    onError: () => {
      const el = audioRef.current;
      if (!el?.getAttribute("src")) return;
      const id = loadedId.current;
      if (id && el.src.startsWith("blob:") && !fallbackTried.current) {
        fallbackTried.current = true;
        console.warn(`Audio of asset ${id} did not load from memory; trying its file address`);
        loadFile(el, id, directAssetFileUrl(id));
        return;
      }
      switching.current = false;
      failed.current = true;
      if (pendingCanPlay.current) el.removeEventListener("canplay", pendingCanPlay.current);
      pendingCanPlay.current = null;
      console.warn("Audio playback failed:", el.error?.message ?? el.error?.code);
      const s = store.getState();
      // A file left behind for another track is nobody's news: that one plays on.
      if (!id || id !== s.playingId) return;
      s.setIsPlayingState(false);
      showLoading();
      const name = assetsRef.current?.find((a) => a.id === id)?.originalName;
      toast.error(name ? `Failed to play "${name}"` : "Failed to play audio");
    },
  };

  const togglePlay = useCallback(() => {
    const el = audioRef.current;
    const s = store.getState();
    if (!el || !s.playingId) return;
    if (failed.current && loadedId.current === s.playingId) {
      // The file failed to load: Play tries it again (it may be back by now).
      s.setIsPlayingState(true);
      store.getState().setLoadingTrack(true);
      setAttempt((n) => n + 1);
      return;
    }
    if (awaitsFile()) {
      // The chosen track's file is not in yet, and nothing may sound meanwhile:
      // the wish decides whether it plays once it is.
      if (!el.paused) el.pause();
      s.setIsPlayingState(!s.isPlayingState);
      return;
    }
    if (el.paused) {
      playElement(el);
      store.getState().setIsPlayingState(true);
    } else {
      el.pause();
      store.getState().setIsPlayingState(false);
    }
  }, [awaitsFile]);

  // Every screen's play/pause of the loaded track goes through this one.
  useEffect(() => {
    playPauseRef.current = togglePlay;
    return () => {
      if (playPauseRef.current === togglePlay) playPauseRef.current = null;
    };
  }, [togglePlay]);

  const seek = useCallback((fraction: number) => {
    const el = audioRef.current;
    const s = store.getState();
    const d = s.playingId ? s.audioDuration[s.playingId] : undefined;
    if (!el || !d) return;
    // While the file loads the element holds another one: the track starts there once in.
    if (!awaitsFile()) el.currentTime = d * fraction;
    s.setAudioCurrentTime(d * fraction);
  }, [awaitsFile]);

  const changeVolume = useCallback((v: number) => {
    store.getState().setVolume(v);
    store.getState().setIsMuted(false);
    if (audioRef.current) audioRef.current.volume = v;
  }, []);

  const toggleMute = useCallback(() => {
    const el = audioRef.current;
    if (!el) return;
    const s = store.getState();
    s.setIsMuted(!s.isMuted);
    el.volume = !s.isMuted ? 0 : s.volume;
  }, []);

  return { audioRef, elementEvents, togglePlay, seek, changeVolume, toggleMute };
}
