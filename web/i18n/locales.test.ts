import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { NAMESPACES } from "./index";
import { COMPILED_COMMON_KEYS, compiledResources } from "./resources";

const dir = join(__dirname, "..", "locales");
const load = (lng: string, ns: string) => JSON.parse(readFileSync(join(dir, lng, `${ns}.json`), "utf8"));

describe("translation files", () => {
  it("hold the ten namespaces for both languages and nothing else", () => {
    for (const lng of ["de", "en"]) {
      expect(readdirSync(join(dir, lng)).sort()).toEqual(NAMESPACES.map((ns) => `${ns}.json`).sort());
    }
  });

  it.each(NAMESPACES)("%s: identical key sets, every value a non-empty text", (ns) => {
    const de = load("de", ns);
    const en = load("en", ns);
    expect(Object.keys(de).sort()).toEqual(Object.keys(en).sort());
    for (const table of [de, en]) {
      for (const [key, value] of Object.entries(table)) {
        if (key === "loadingQuotes") continue;
        expect(typeof value === "string" && value.length > 0, `${ns}:${key}`).toBe(true);
      }
    }
  });

  it("placeholders are the same in both languages", () => {
    for (const ns of NAMESPACES) {
      const de = load("de", ns);
      const en = load("en", ns);
      for (const key of Object.keys(en)) {
        const vars = (s: unknown) => (typeof s === "string" ? (s.match(/\{\{\w+\}\}/g) ?? []).sort() : []);
        expect(vars(de[key]), `${ns}:${key}`).toEqual(vars(en[key]));
      }
    }
  });

  it("boot quotes are 20 per language, German ones as the waiting screens show them", () => {
    for (const lng of ["de", "en"]) expect(load(lng, "boot").loadingQuotes).toHaveLength(20);
    const pageQuotes = JSON.parse(readFileSync(join(__dirname, "..", "splash", "quotes.json"), "utf8"));
    expect(load("de", "boot").loadingQuotes).toEqual(pageQuotes);
  });

  it("exact texts with their punctuation", () => {
    expect(load("en", "boot").connectionLost).toBe("Connection to server lost – trying to reconnect...");
    expect(load("de", "common").updateAvailableTitle).toBe("Update v{{version}} available — click to install");
    expect(load("de", "auth").dontCloseBrowser).toBe("Bitte schließe das Browser-Fenster nicht");
  });

  it("the compiled-in subset matches the files", () => {
    expect(COMPILED_COMMON_KEYS).toHaveLength(29);
    for (const lng of ["de", "en"] as const) {
      const common = load(lng, "common");
      expect(compiledResources[lng].common).toEqual(Object.fromEntries(COMPILED_COMMON_KEYS.map((k) => [k, common[k]])));
    }
    expect(Object.keys(compiledResources.de.boot).sort()).toEqual(["backendSearching", "loadingQuotes"]);
    expect("boot" in compiledResources.en).toBe(false);
  });
});
