import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./assetProxy", () => ({ getAssetUrl: (id: string) => `url:${id}` }));

import { AUDIO_SESSION_KEY, type AudioSession } from "./audioSession";
import { PLAYER_SETTINGS_KEY, type PlayerSettings } from "./playerSettings";
import { storedPreferences, useAudioPlayerStore, type PlayerState } from "./playerStore";

const store = useAudioPlayerStore;
const initial = store.getState();
const pick = (...keys: Array<keyof PlayerState>) => Object.fromEntries(keys.map((k) => [k, store.getState()[k]]));

let invoke: ReturnType<typeof vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>>;
const desktop = () => {
  window.__BREVALON__ = { invoke, listen: vi.fn(), metadata: { windowLabel: "main" } };
};

beforeEach(() => {
  localStorage.clear();
  store.setState(initial, true);
  invoke = vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>(async () => null);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__BREVALON__;
  vi.restoreAllMocks();
});

describe("stored preferences", () => {
  it.each<[string, Record<string, string>, ReturnType<typeof storedPreferences>]>([
    ["no keys: the defaults", {}, { volume: 0.1, isMuted: false, repeatMode: "off", shuffle: false }],
    [
      "valid keys",
      { audioVolume: "0.35", audioMuted: "true", audioRepeatMode: "one", audioShuffle: "true" },
      { volume: 0.35, isMuted: true, repeatMode: "one", shuffle: true },
    ],
    [
      "unreadable values take their defaults",
      { audioVolume: "loud", audioMuted: "yes", audioRepeatMode: "twice", audioShuffle: "1" },
      { volume: 0.1, isMuted: false, repeatMode: "off", shuffle: false },
    ],
    ["a volume out of range is clamped", { audioVolume: "7" }, { volume: 1, isMuted: false, repeatMode: "off", shuffle: false }],
    ["an empty volume: the default", { audioVolume: "" }, { volume: 0.1, isMuted: false, repeatMode: "off", shuffle: false }],
  ])("%s", (_label, keys, expected) => {
    for (const [k, v] of Object.entries(keys)) localStorage.setItem(k, v);
    expect(storedPreferences()).toEqual(expected);
  });

  it("toggleRepeat goes round the three modes and writes each", () => {
    const seen = [1, 2, 3].map(() => {
      store.getState().toggleRepeat();
      return [store.getState().repeatMode, localStorage.getItem("audioRepeatMode")];
    });
    expect(seen).toEqual([
      ["all", "all"],
      ["one", "one"],
      ["off", "off"],
    ]);
  });
});

describe("playing", () => {
  it.each<[string, string[], number, string, Partial<PlayerState>]>([
    ["an asset not queued replaces the queue", ["a", "b"], 1, "x", { queue: ["x"], queueIndex: 0 }],
    ["a queued asset keeps the queue and moves the index", ["a", "b", "c"], 0, "c", { queue: ["a", "b", "c"], queueIndex: 2 }],
  ])("playAsset: %s", (_label, queue, queueIndex, id, expected) => {
    store.setState({ queue, queueIndex });
    store.getState().playAsset(id, 12);
    expect(pick("queue", "queueIndex", "playingId", "src", "audioCurrentTime", "isPlayingState")).toEqual({
      ...expected,
      playingId: id,
      src: `url:${id}`,
      audioCurrentTime: 12,
      isPlayingState: true,
    });
  });

  it("every play request is new, also for the asset already loaded", () => {
    store.getState().playAsset("a");
    const first = store.getState().playRequest;
    store.getState().playAsset("a");
    expect(store.getState().playRequest).toEqual({ seq: first!.seq + 1, id: "a", startTime: 0 });
  });

  it("addToQueue adds an asset once", () => {
    store.getState().addToQueue("a");
    store.getState().addToQueue("a");
    expect(store.getState().queue).toEqual(["a"]);
  });

  it("next plays to the end of the queue, then stops with queue and index kept; repeat all wraps", () => {
    store.setState({ queue: ["a", "b", "c"], queueIndex: 1, playingId: "b" });
    store.getState().nextTrack();
    expect(pick("playingId", "queueIndex", "isPlayingState")).toEqual({ playingId: "c", queueIndex: 2, isPlayingState: true });
    store.getState().nextTrack();
    expect(pick("playingId", "src", "queue", "queueIndex", "isPlayingState")).toEqual({
      playingId: null,
      src: null,
      queue: ["a", "b", "c"],
      queueIndex: 2,
      isPlayingState: false,
    });
    store.getState().setRepeatMode("all");
    store.getState().nextTrack();
    expect(pick("playingId", "queueIndex")).toEqual({ playingId: "a", queueIndex: 0 });
  });

  it("next through a queue holding an asset twice reaches the end", () => {
    store.getState().playPlaylist(["a", "b", "a"]);
    const played = [store.getState().playingId];
    for (let i = 0; i < 3; i++) {
      store.getState().nextTrack();
      played.push(store.getState().playingId);
    }
    expect(played).toEqual(["a", "b", "a", null]);
  });

  it("after Clear and a shorter queue, next and previous never play an entry that does not exist", () => {
    store.setState({ queue: ["a", "b", "c", "d"], queueIndex: 3, playingId: "d" });
    store.getState().setQueue([]);
    store.getState().addToQueue("x");
    store.getState().setRepeatMode("one");
    store.getState().previousTrack();
    expect(pick("playingId", "queueIndex")).toEqual({ playingId: "x", queueIndex: 0 });
    store.setState({ queueIndex: 3 });
    store.getState().nextTrack();
    expect(store.getState().playingId).toBeNull();
  });

  it("removing the playing track plays the one in its place; removing the last entry stops", () => {
    store.getState().playPlaylist(["a", "b", "c"], 1);
    store.getState().removeFromQueue("b");
    expect(pick("queue", "queueIndex", "playingId")).toEqual({ queue: ["a", "c"], queueIndex: 1, playingId: "c" });
    store.getState().removeFromQueue("a");
    expect(pick("queue", "queueIndex", "playingId")).toEqual({ queue: ["c"], queueIndex: 0, playingId: "c" });
    store.getState().removeFromQueue("c");
    expect(pick("queue", "playingId", "isPlayingState")).toEqual({ queue: [], playingId: null, isPlayingState: false });
  });

  it("playPlaylist clamps the start and keeps duplicates", () => {
    store.getState().playPlaylist(["a", "b", "a"], 9);
    expect(pick("queue", "queueIndex", "playingId")).toEqual({ queue: ["a", "b", "a"], queueIndex: 2, playingId: "a" });
    store.getState().playPlaylist([]);
    expect(store.getState().queue).toEqual(["a", "b", "a"]);
  });

  it.each<[string, () => void, string, Partial<PlayerState>]>([
    [
      "the playing track: silence, and the queue goes on from its place",
      () => store.getState().playPlaylist(["a", "b", "c"], 1),
      "b",
      { queue: ["a", "c"], queueIndex: 1, playingId: null, src: null, isPlayingState: false, audioCurrentTime: 0 },
    ],
    [
      "a paused track: nothing starts in its place",
      () => store.setState({ queue: ["a", "b"], queueIndex: 0, playingId: "a", src: "url:a", audioCurrentTime: 27, isPlayingState: false }),
      "a",
      { queue: ["b"], queueIndex: 0, playingId: null, isPlayingState: false, audioCurrentTime: 0 },
    ],
    [
      "a track played outside the queue: silence, the queue untouched",
      () => {
        store.getState().playPlaylist(["a", "b"], 1);
        store.getState().playOutsideQueue("x", "blob:x", 5);
      },
      "x",
      { queue: ["a", "b"], queueIndex: 1, playingId: null, isPlayingState: false },
    ],
    [
      "another queued track: the current one plays on, the index follows it",
      () => store.getState().playPlaylist(["a", "b", "a", "c"], 3),
      "a",
      { queue: ["b", "c"], queueIndex: 1, playingId: "c", isPlayingState: true },
    ],
  ])("forgetAsset: %s", (_label, before, id, expected) => {
    before();
    store.getState().forgetAsset(id);
    expect(pick(...(Object.keys(expected) as Array<keyof PlayerState>))).toEqual(expected);
  });

  it.each<[string, string[], Partial<PlayerState>]>([
    ["a deleted playing track: the next one plays", ["a", "c"], { queue: ["a", "c"], queueIndex: 1, playingId: "c" }],
    ["every queued track deleted: playback stops", [], { queue: [], queueIndex: 0, playingId: null }],
    ["a deleted track elsewhere: the index follows", ["b", "c"], { queue: ["b", "c"], queueIndex: 0, playingId: "b" }],
  ])("filterQueueByAvailableAssets: %s", (_label, available, expected) => {
    store.getState().playPlaylist(["a", "b", "c"], 1);
    store.getState().filterQueueByAvailableAssets(new Set(available));
    expect(pick("queue", "queueIndex", "playingId")).toEqual(expected);
  });
});

describe("sessions", () => {
  const SESSION: AudioSession = {
    playingId: "c",
    audioCurrentTime: 42.5,
    queue: ["a", "b", "c"],
    queueIndex: 2,
    volume: 0.6,
    isMuted: true,
    isPlayingState: true,
    repeatMode: "all",
    shuffle: true,
    timestamp: 1,
  };
  const settings = (resume: boolean, autoPlay: boolean, restoreQueue: boolean): PlayerSettings => ({
    resumePlaybackOnStartup: resume,
    autoPlayOnResume: autoPlay,
    restoreQueueOnStartup: restoreQueue,
  });
  const stored = (session: unknown, s: PlayerSettings) => {
    localStorage.setItem(AUDIO_SESSION_KEY, JSON.stringify(session));
    localStorage.setItem(PLAYER_SETTINGS_KEY, JSON.stringify(s));
  };
  const available = new Set(["a", "c", "x"]); // b was deleted

  it.each<[string, unknown, PlayerSettings, Partial<PlayerState>]>([
    [
      "resume on, b deleted",
      SESSION,
      settings(true, false, false),
      { queue: ["a", "c"], queueIndex: 1, playingId: "c", audioCurrentTime: 42.5, isPlayingState: false },
    ],
    [
      "resume on with auto-play",
      SESSION,
      settings(true, true, true),
      { queue: ["a", "c"], queueIndex: 1, playingId: "c", audioCurrentTime: 42.5, isPlayingState: true },
    ],
    [
      "resume off, queue restored",
      SESSION,
      settings(false, false, true),
      { queue: ["a", "c"], queueIndex: 1, playingId: null, audioCurrentTime: 0, isPlayingState: false },
    ],
    [
      "resume off, queue not restored",
      SESSION,
      settings(false, false, false),
      { queue: [], queueIndex: 0, playingId: null },
    ],
    [
      "the resumed track was not queued: it becomes the queue",
      { ...SESSION, playingId: "x" },
      settings(true, false, true),
      { queue: ["x"], queueIndex: 0, playingId: "x" },
    ],
    [
      "the playing track was deleted: the queue entry at the index resumes from its start",
      { ...SESSION, playingId: "b", queueIndex: 1 },
      settings(true, false, true),
      { queue: ["a", "c"], queueIndex: 1, playingId: "c", audioCurrentTime: 0 },
    ],
  ])("loadSession: %s", async (_label, session, s, expected) => {
    stored(session, s);
    await store.getState().loadSession(available);
    expect(pick(...(Object.keys(expected) as Array<keyof PlayerState>))).toEqual(expected);
    expect(pick("volume", "isMuted", "repeatMode", "shuffle")).toEqual({ volume: 0.6, isMuted: true, repeatMode: "all", shuffle: true });
    expect(localStorage.getItem("audioVolume")).toBe("0.6");
  });

  it.each<[string, boolean, PlayerSettings]>([
    ["playing, with every start-up setting off", true, settings(false, false, false)],
    ["playing, with auto-play off", true, settings(true, false, true)],
    ["paused, with auto-play on", false, settings(true, true, true)],
  ])("a lost page comes back as the session left it: %s", async (_label, playing, s) => {
    stored({ ...SESSION, isPlayingState: playing }, s);
    await store.getState().loadSession(available, true);
    expect(pick("queue", "queueIndex", "playingId", "audioCurrentTime", "isPlayingState")).toEqual({
      queue: ["a", "c"],
      queueIndex: 1,
      playingId: "c",
      audioCurrentTime: 42.5,
      isPlayingState: playing,
    });
  });

  it("loadSession checks every stored value", async () => {
    stored(
      { queue: ["a", 5, null, "c"], queueIndex: -3, volume: "NaN", isMuted: "yes", repeatMode: "sometimes", shuffle: 1, playingId: 7, audioCurrentTime: -1 },
      settings(true, false, true),
    );
    await store.getState().loadSession(available);
    expect(pick("queue", "queueIndex", "playingId", "audioCurrentTime", "volume", "isMuted", "repeatMode", "shuffle")).toEqual({
      queue: ["a", "c"],
      queueIndex: 0,
      playingId: "a",
      audioCurrentTime: 0,
      volume: 0.1,
      isMuted: false,
      repeatMode: "off",
      shuffle: false,
    });
  });

  it("a stored session without a queue list fails the restore and changes nothing", async () => {
    stored({ ...SESSION, queue: "a,b" }, settings(true, true, true));
    await expect(store.getState().loadSession(available)).rejects.toThrow(/no queue/);
    expect(pick("playingId", "volume")).toEqual({ playingId: null, volume: 0.1 });
  });

  it("nothing stored: nothing changes", async () => {
    await store.getState().loadSession(available);
    expect(store.getState()).toEqual(initial);
  });

  it.each<[string, boolean, string | null]>([
    ["a native record wins over browser storage", true, "a"],
    ["native null falls back to browser storage", false, "c"],
  ])("inside the desktop, %s", async (_label, nativeHasOne, playing) => {
    desktop();
    const payload = nativeHasOne && {
      playing_id: "a",
      audio_current_time: 1,
      queue: ["a"],
      queue_index: 0,
      volume: 0.5,
      is_muted: false,
      is_playing_state: false,
      repeat_mode: "off",
      shuffle: false,
      timestamp: 5,
    };
    invoke.mockImplementation(async (cmd) => (cmd === "load_audio_session" ? payload : null));
    stored(SESSION, settings(true, false, true));
    await store.getState().loadSession(available);
    expect(store.getState().playingId).toBe(playing);
  });

  it("saveSession writes a payload the native store accepts, whatever the store holds", async () => {
    desktop();
    store.setState({ volume: Number.NaN, audioCurrentTime: Number.NaN, queueIndex: -1, queue: ["a"], playingId: "a" });
    vi.spyOn(Date, "now").mockReturnValue(1234.5);
    await store.getState().saveSession();
    expect(invoke).toHaveBeenCalledWith("store_audio_session", {
      payload: {
        playing_id: "a",
        audio_current_time: 0,
        queue: ["a"],
        queue_index: 0,
        volume: 0.1,
        is_muted: false,
        is_playing_state: false,
        repeat_mode: "off",
        shuffle: false,
        timestamp: 1234,
      },
    });
    expect(JSON.parse(localStorage.getItem(AUDIO_SESSION_KEY)!).volume).toBe(0.1);
  });
});
