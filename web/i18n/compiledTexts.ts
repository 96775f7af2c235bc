// The subset of the translation files compiled into the bundle, so the frame and boot
// texts exist even when no translation file can be fetched. The build picks them from
// the files (`vite.config.ts`), so that the bundle carries only these texts of them.

export const COMPILED_COMMON_KEYS = [
  "appName", "loading", "save", "cancel", "delete", "edit", "create", "close", "back", "next", "done", "search",
  "settings", "logout", "login", "yes", "no", "error", "success", "warning", "info", "noNotifications", "dashboard",
  "projects", "templates", "assets", "alerts", "player", "overlayEditor",
] as const;

const COMPILED_BOOT_KEYS = ["backendSearching", "loadingQuotes"] as const;

type Texts = Record<string, unknown>;

function pick(source: Texts, keys: readonly string[]): Record<string, unknown> {
  return Object.fromEntries(keys.map((key) => [key, source[key]]));
}

/** The compiled-in texts, from a reader of one translation file. */
export function pickCompiledTexts(file: (language: string, namespace: string) => Texts) {
  return {
    de: {
      common: pick(file("de", "common"), COMPILED_COMMON_KEYS),
      boot: pick(file("de", "boot"), COMPILED_BOOT_KEYS),
    },
    en: {
      common: pick(file("en", "common"), COMPILED_COMMON_KEYS),
    },
  };
}

export type CompiledTexts = ReturnType<typeof pickCompiledTexts>;
