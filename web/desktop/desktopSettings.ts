import { LOG_RING_KEYS } from "../api/logRing";
import { clearLoginKeys } from "../auth/session";
import { clearToken, type DesktopConfig } from "./commands";

/** The desktop settings as the forms edit them. */
export interface DesktopSettingsValues {
  apiUrl: string;
  localServerPort: number;
  obsHost: string;
  obsPort: number;
  obsPassword: string;
  minimizeToTray: boolean;
  autoCheckUpdates: boolean;
}

export const defaultDesktopSettings: DesktopSettingsValues = {
  apiUrl: __BREVALON_BACKEND_URL__,
  localServerPort: 8990,
  obsHost: "localhost",
  obsPort: 4455,
  obsPassword: "",
  minimizeToTray: true,
  autoCheckUpdates: true,
};

type Reply = { [K in keyof DesktopConfig]?: DesktopConfig[K] | null };

const flag = (value: unknown, fallback: boolean) => (typeof value === "boolean" ? value : fallback);

/**
 * A get_config reply in the form's shape. Empty texts and zero ports fall back to the
 * defaults (an unset value must not show as blank or 0); a stored false stays false.
 */
export function readDesktopConfig(reply: Reply | null | undefined): DesktopSettingsValues {
  const r = reply ?? {};
  const d = defaultDesktopSettings;
  return {
    apiUrl: r.api_url || d.apiUrl,
    localServerPort: r.local_server_port || d.localServerPort,
    obsHost: r.obs_host || d.obsHost,
    obsPort: r.obs_port || d.obsPort,
    obsPassword: r.obs_password || "",
    minimizeToTray: flag(r.minimize_to_tray, d.minimizeToTray),
    autoCheckUpdates: flag(r.auto_check_updates, d.autoCheckUpdates),
  };
}

/** The set_config payload: the form's values as they stand, untrimmed and unchecked. */
export function toConfigPayload(values: DesktopSettingsValues): DesktopConfig {
  return {
    api_url: values.apiUrl,
    local_server_port: values.localServerPort,
    obs_host: values.obsHost,
    obs_port: values.obsPort,
    obs_password: values.obsPassword,
    minimize_to_tray: values.minimizeToTray,
    auto_check_updates: values.autoCheckUpdates,
  };
}

/** A config reply fit for the console: the OBS password is left out. */
export function loggableConfig(reply: unknown): unknown {
  if (!reply || typeof reply !== "object") return reply;
  const { obs_password: _omitted, ...rest } = reply as Record<string, unknown>;
  return rest;
}

/** What a number field gives: its number, or 0 when it is empty. */
export function numberFieldValue(text: string): number {
  const n = Number(text);
  return text.trim() === "" || Number.isNaN(n) ? 0 : n;
}

/** Whole-page navigation, kept in one object so tests can stand in for it. */
export const pageNavigation = {
  reloadAt(path: string) {
    window.location.href = path;
  },
};

/**
 * The settings screens' logout ("Logout & clear data"): the native token goes first; only
 * when it is gone are the browser-side login keys and the debug log rings (which name the
 * previous session) dropped and the page loaded anew on the login route.
 * Rejects with clear_token's error, before anything else changed.
 */
export async function settingsLogout(): Promise<void> {
  await clearToken();
  clearLoginKeys();
  for (const key of LOG_RING_KEYS) localStorage.removeItem(key);
  pageNavigation.reloadAt("/login");
}
