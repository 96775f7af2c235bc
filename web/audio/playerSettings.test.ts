import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultPlayerSettings, loadPlayerSettings, PLAYER_SETTINGS_KEY, savePlayerSettings } from "./playerSettings";

const SETTINGS = { resumePlaybackOnStartup: false, autoPlayOnResume: false, restoreQueueOnStartup: true };
const PAYLOAD = { resume_playback_on_startup: false, auto_play_on_resume: false, restore_queue_on_startup: true };

let invoke: ReturnType<typeof vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>>;
const desktop = () => {
  window.__BREVALON__ = { invoke, listen: vi.fn(), metadata: { windowLabel: "main" } };
};

beforeEach(() => {
  localStorage.clear();
  invoke = vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__BREVALON__;
  vi.restoreAllMocks();
});

describe("savePlayerSettings", () => {
  it("writes browser storage, then the native store", async () => {
    desktop();
    invoke.mockImplementation(async () => {
      expect(JSON.parse(localStorage.getItem(PLAYER_SETTINGS_KEY)!)).toEqual(SETTINGS);
      return null;
    });
    await savePlayerSettings(SETTINGS);
    expect(invoke).toHaveBeenCalledWith("store_player_settings", { payload: PAYLOAD });
  });

  it("keeps the browser copy when the native store fails, and only warns", async () => {
    desktop();
    invoke.mockRejectedValue("disk full");
    await expect(savePlayerSettings(SETTINGS)).resolves.toBeUndefined();
    expect(JSON.parse(localStorage.getItem(PLAYER_SETTINGS_KEY)!)).toEqual(SETTINGS);
    expect(console.warn).toHaveBeenCalled();
  });

  it("writes only browser storage outside the desktop", async () => {
    await savePlayerSettings(SETTINGS);
    expect(localStorage.getItem(PLAYER_SETTINGS_KEY)).toBe(JSON.stringify(SETTINGS));
  });
});

describe("loadPlayerSettings", () => {
  const browserCopy = { resumePlaybackOnStartup: true, autoPlayOnResume: true, restoreQueueOnStartup: false };
  it.each([
    ["a native record wins over the browser copy", true, async () => PAYLOAD, JSON.stringify(browserCopy), SETTINGS],
    ["no native record: the browser copy", true, async () => null, JSON.stringify(browserCopy), browserCopy],
    ["a failing native store: the browser copy", true, async () => Promise.reject("x"), JSON.stringify(browserCopy), browserCopy],
    ["nothing stored: the defaults", true, async () => null, null, defaultPlayerSettings],
    ["a broken browser copy: the defaults", false, async () => null, "{not json", defaultPlayerSettings],
    [
      "flags of the wrong kind take their defaults",
      false,
      async () => null,
      JSON.stringify({ resumePlaybackOnStartup: "no", autoPlayOnResume: true, restoreQueueOnStartup: null }),
      { ...defaultPlayerSettings, autoPlayOnResume: true },
    ],
    ["a browser copy that is not an object: the defaults", false, async () => null, "[false]", defaultPlayerSettings],
    ["outside the desktop: the browser copy", false, async () => PAYLOAD, JSON.stringify(browserCopy), browserCopy],
  ])("%s", async (_what, inDesktop, native, stored, expected) => {
    if (inDesktop) desktop();
    invoke.mockImplementation(native);
    if (stored !== null) localStorage.setItem(PLAYER_SETTINGS_KEY, stored);
    expect(await loadPlayerSettings()).toEqual(expected);
    expect(invoke).toHaveBeenCalledTimes(inDesktop ? 1 : 0);
  });
});
