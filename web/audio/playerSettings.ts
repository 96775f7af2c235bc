import { loadPlayerSettings as loadNative, storePlayerSettings, type PlayerSettingsPayload } from "../desktop/commands";
import { isDesktop } from "../desktop/core";

/** What the player brings back at start. */
export interface PlayerSettings {
  resumePlaybackOnStartup: boolean;
  autoPlayOnResume: boolean;
  restoreQueueOnStartup: boolean;
}

export const defaultPlayerSettings: PlayerSettings = {
  resumePlaybackOnStartup: true,
  autoPlayOnResume: false,
  restoreQueueOnStartup: true,
};

export const PLAYER_SETTINGS_KEY = "brevalon_player_settings";

/** Settings from stored JSON: each flag that is not a boolean takes its default. */
export function readPlayerSettings(value: unknown): PlayerSettings {
  const v = typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  const flag = (key: keyof PlayerSettings) => (typeof v[key] === "boolean" ? (v[key] as boolean) : defaultPlayerSettings[key]);
  return {
    resumePlaybackOnStartup: flag("resumePlaybackOnStartup"),
    autoPlayOnResume: flag("autoPlayOnResume"),
    restoreQueueOnStartup: flag("restoreQueueOnStartup"),
  };
}

const toPayload = (s: PlayerSettings): PlayerSettingsPayload => ({
  resume_playback_on_startup: s.resumePlaybackOnStartup,
  auto_play_on_resume: s.autoPlayOnResume,
  restore_queue_on_startup: s.restoreQueueOnStartup,
});

const fromPayload = (p: PlayerSettingsPayload): PlayerSettings => ({
  resumePlaybackOnStartup: p.resume_playback_on_startup,
  autoPlayOnResume: p.auto_play_on_resume,
  restoreQueueOnStartup: p.restore_queue_on_startup,
});

/** Browser storage first, so the settings survive a failing native store. Never rejects. */
export async function savePlayerSettings(settings: PlayerSettings): Promise<void> {
  try {
    localStorage.setItem(PLAYER_SETTINGS_KEY, JSON.stringify(settings));
  } catch (error) {
    console.warn(`Failed to save ${PLAYER_SETTINGS_KEY} to localStorage:`, error);
  }
  if (!isDesktop()) return;
  try {
    await storePlayerSettings(toPayload(settings));
  } catch (error) {
    console.warn("Failed to save player settings to the native store:", error);
  }
}

/** The native record when there is one, else the browser copy, else the defaults. Never rejects. */
export async function loadPlayerSettings(): Promise<PlayerSettings> {
  if (isDesktop()) {
    try {
      const stored = await loadNative();
      if (stored) return fromPayload(stored);
    } catch (error) {
      console.warn("Failed to load player settings from the native store:", error);
    }
  }
  try {
    const text = localStorage.getItem(PLAYER_SETTINGS_KEY);
    if (text) return readPlayerSettings(JSON.parse(text));
  } catch (error) {
    console.warn(`Failed to load ${PLAYER_SETTINGS_KEY} from localStorage:`, error);
  }
  return { ...defaultPlayerSettings };
}
