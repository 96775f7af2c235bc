// The subset compiled into the bundle, so the frame and boot texts exist even when no
// translation file can be fetched. Taken from the translation files themselves.
import deBoot from "../locales/de/boot.json";
import deCommon from "../locales/de/common.json";
import enCommon from "../locales/en/common.json";

export const COMPILED_COMMON_KEYS = [
  "appName", "loading", "save", "cancel", "delete", "edit", "create", "close", "back", "next", "done", "search",
  "settings", "logout", "login", "yes", "no", "error", "success", "warning", "info", "noNotifications", "dashboard",
  "projects", "templates", "assets", "alerts", "player", "overlayEditor",
] as const;

function pick<T extends Record<string, unknown>>(source: T, keys: readonly string[]) {
  return Object.fromEntries(keys.map((key) => [key, source[key]]));
}

export const compiledResources = {
  de: {
    common: pick(deCommon, COMPILED_COMMON_KEYS),
    boot: pick(deBoot, ["backendSearching", "loadingQuotes"]),
  },
  en: {
    common: pick(enCommon, COMPILED_COMMON_KEYS),
  },
};
