import i18next from "i18next";
import LanguageDetector from "i18next-browser-languagedetector";
import { initReactI18next } from "react-i18next";
import { compiledResources } from "./resources";

/** The page's one i18n instance, handed to the component tree by the provider. */
export const i18n = i18next.createInstance();

export const NAMESPACES = [
  "common",
  "boot",
  "auth",
  "dashboard",
  "projects",
  "player",
  "templates",
  "alerts",
  "assets",
  "settings",
] as const;

/** Fetches one translation file from the page's own origin and merges it. Never rejects. */
export async function loadNamespaceFile(language: string, namespace: string): Promise<boolean> {
  const address = `/locales/${language}/${namespace}.json?t=${Date.now()}`;
  try {
    const res = await window.fetch(address);
    if (!res.ok) {
      console.error(`[i18n] fetch failed ${address}: ${res.status} ${res.statusText}`);
      return false;
    }
    const data = (await res.json()) as Record<string, unknown>;
    i18n.addResourceBundle(language, namespace, data, true, true);
    console.log(`[i18n] loaded ${address}, keys:`, Object.keys(data));
    return true;
  } catch (error) {
    console.error(`[i18n] fetch error ${address}:`, error);
    return false;
  }
}

async function loadLanguage(language: string): Promise<number> {
  const results = await Promise.all(NAMESPACES.map((ns) => loadNamespaceFile(language, ns)));
  return results.filter(Boolean).length;
}

let started: Promise<void> | undefined;

/** Configures the shared instance and loads the start language's files; the same promise on every call. */
export function initI18n(): Promise<void> {
  started ??= (async () => {
    try {
      await i18n
        .use(LanguageDetector)
        .use(initReactI18next)
        .init({
          debug: true,
          fallbackLng: "de",
          supportedLngs: ["de", "en"],
          defaultNS: "common",
          ns: [...NAMESPACES],
          resources: compiledResources,
          detection: {
            order: ["localStorage", "navigator", "htmlTag"],
            lookupLocalStorage: "i18nextLng",
            caches: ["localStorage"],
            // "de-AT" means German even when a less preferred exact "en" follows.
            convertDetectedLanguage: (lng: string) => lng.split("-")[0],
          },
          interpolation: { escapeValue: false },
          // Re-render when a file arrives after a language change.
          react: { useSuspense: false, bindI18nStore: "added" },
        });
      const language = i18n.language || "de";
      console.log("[i18n] init done, language:", language);
      const loaded = await loadLanguage(language);
      console.log(`[i18n] loaded ${loaded}/${NAMESPACES.length} namespace files`);
      const hasDashboard = i18n.hasResourceBundle(i18n.language, "dashboard");
      console.log("[i18n] has dashboard?", hasDashboard);
      console.log("[i18n] dashboard keys:", Object.keys(i18n.getResourceBundle(i18n.language, "dashboard") ?? {}));
    } catch (error) {
      console.error("[i18n] init failed:", error);
    }
    // Attached after init: the start language is loaded above, once.
    i18n.on("languageChanged", (language) => {
      console.log("[i18n] language changed to", language);
      loadLanguage(language).then(
        (loaded) =>
          console.log(`[i18n] post-switch loaded ${loaded}/${NAMESPACES.length} namespace files for ${language}`),
        (error) => console.error("[i18n] post-switch load failed:", error),
      );
    });
  })();
  return started;
}

