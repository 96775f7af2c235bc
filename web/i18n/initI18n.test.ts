import { beforeEach, describe, expect, it, vi } from "vitest";

beforeEach(() => {
  vi.resetModules();
  localStorage.clear();
  vi.restoreAllMocks();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

async function start(languages: string[]) {
  vi.spyOn(navigator, "languages", "get").mockReturnValue(languages);
  vi.spyOn(navigator, "language", "get").mockReturnValue(languages[0] ?? "");
  const mod = await import("./index");
  await mod.initI18n();
  return mod.i18n;
}

describe("initI18n", () => {
  it.each([
    ["stored en beats a German browser", "en", ["de-DE", "de"], "en"],
    ["nothing stored, English browser", null, ["en-US", "en"], "en"],
    ["nothing stored, French browser: the page's lang attribute", null, ["fr-FR"], "en"],
    ["nothing stored, Austrian browser that also accepts English", null, ["de-AT", "en"], "de"],
  ])("%s", async (_name, stored, languages, expected) => {
    document.documentElement.lang = "en";
    if (stored) localStorage.setItem("i18nextLng", stored);
    vi.spyOn(window, "fetch").mockImplementation(async () => new Response("{}", { status: 200 }));
    const i18n = await start(languages);
    expect(i18n.language).toBe(expected);
    expect(localStorage.getItem("i18nextLng")).toBe(expected);
  });

  it("loads the ten files of the start language once, fresh, and merges over the compiled texts", async () => {
    localStorage.setItem("i18nextLng", "en");
    const fetch = vi.spyOn(window, "fetch").mockImplementation(async (input) => {
      const ns = String(input).match(/\/locales\/en\/(\w+)\.json\?t=\d+$/)![1];
      return new Response(JSON.stringify(ns === "common" ? { save: "Save!", extra: "x" } : { k: ns }), { status: 200 });
    });
    const i18n = await start(["en"]);
    expect(fetch).toHaveBeenCalledTimes(10);
    expect(i18n.t("save")).toBe("Save!");
    expect(i18n.t("cancel")).toBe("Cancel");
    expect(i18n.t("dashboard:k")).toBe("dashboard");
    expect(console.log).toHaveBeenCalledWith("[i18n] loaded 10/10 namespace files");
  });

  it("with every file failing, compiled texts and the German boot texts still show", async () => {
    localStorage.setItem("i18nextLng", "en");
    vi.spyOn(window, "fetch").mockImplementation(async () => new Response("nope", { status: 404, statusText: "Not Found" }));
    const i18n = await start(["en"]);
    expect(i18n.t("logout")).toBe("Logout");
    expect(i18n.t("boot:backendSearching")).toBe("Backend wird gesucht...");
    expect(i18n.t("auth:loginWithTwitch")).toBe("loginWithTwitch");
    expect(console.log).toHaveBeenCalledWith("[i18n] loaded 0/10 namespace files");
    expect(console.error).toHaveBeenCalledWith(expect.stringMatching(/^\[i18n\] fetch failed \/locales\/en\/common\.json\?t=\d+: 404 Not Found$/));
  });

  it("a later language change loads that language's files", async () => {
    localStorage.setItem("i18nextLng", "de");
    const fetch = vi.spyOn(window, "fetch").mockImplementation(async () => new Response("{}", { status: 200 }));
    const i18n = await start(["de"]);
    fetch.mockClear();
    await i18n.changeLanguage("en");
    await vi.waitFor(() => expect(console.log).toHaveBeenCalledWith("[i18n] post-switch loaded 10/10 namespace files for en"));
    expect(fetch.mock.calls.every(([u]) => String(u).startsWith("/locales/en/"))).toBe(true);
  });
});
