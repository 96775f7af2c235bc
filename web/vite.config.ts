/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { copyFileSync, cpSync, existsSync, readFileSync } from "node:fs";
import { resolve } from "node:path";
import { pickCompiledTexts } from "./i18n/compiledTexts.ts";

const webRoot = import.meta.dirname;
const outDir = process.env.BREVALON_WEB_OUT_DIR ?? resolve(webRoot, "dist");

// Translation files are fetched at run time by their paths, so they are copied
// as they are rather than bundled.
function copyLocales() {
  return {
    name: "brevalon-copy-locales",
    apply: "build" as const,
    closeBundle() {
      const from = resolve(webRoot, "locales");
      if (existsSync(from)) cpSync(from, resolve(outDir, "locales"), { recursive: true });
    },
  };
}

// Both pages show the same waiting screen; its markup, style and quote
// rotation are written once and put into each page here. Its small logo is
// written into the page, so the first frame that shows the screen shows it too.
export function waitingScreen() {
  const part = (name: string) => readFileSync(resolve(webRoot, "splash", name), "utf8");
  const logo = `data:image/png;base64,${readFileSync(resolve(webRoot, "splash", "splash-logo.png")).toString("base64")}`;
  return {
    name: "brevalon-waiting-screen",
    // Before Vite's own page processing, which would drop the marker comment
    // with the rest of the style element's comments.
    transformIndexHtml: {
      order: "pre" as const,
      handler(html: string) {
        const quotes = JSON.stringify(JSON.parse(part("quotes.json")));
        const unreachable = (language: string) =>
          (JSON.parse(readFileSync(resolve(webRoot, "locales", language, "boot.json"), "utf8")) as Record<string, string>)
            .serverUnreachable;
        const notices = JSON.stringify({ de: unreachable("de"), en: unreachable("en") });
        return html
          .replace("/* waiting-screen.css */", part("waiting-screen.css"))
          .replace(/<!-- waiting-screen ([\w-]+) -->/g, (_m, id) =>
            part("waiting-screen.html")
              .replace("__SPLASH_LOGO__", logo)
              .replace("__QUOTE_ID__", id)
              .replace("__NOTICE_ID__", `${id}-notice`),
          )
          .replace(
            /<!-- quote-rotation ([\w-]+) -->/g,
            (_m, id) =>
              `<script>\n${part("rotation.js")
                .replace("__QUOTE_ID__", id)
                .replace("__QUOTES__", quotes)
                .replace("__NOTICE_ID__", `${id}-notice`)
                .replace("__NOTICE_TEXTS__", notices)}</script>`,
          );
      },
    },
  };
}

// The pages load the logo by its plain path; the bundle imports it (hashed).
function plainLogo() {
  return {
    name: "brevalon-plain-logo",
    apply: "build" as const,
    closeBundle() {
      copyFileSync(resolve(webRoot, "assets", "brevalon-logo.png"), resolve(outDir, "brevalon-logo.png"));
    },
  };
}

// React Router ships its production build beside the one its package names, and
// marks neither its forwardRef, memo and createContext calls as pure nor guards its
// displayName writes: as published, every component of it stays in the bundle
// whether used or not (Form, Scripts, NavLink, the framework-mode links...).
function productionReactRouter() {
  const production = resolve(webRoot, "../node_modules/react-router/dist/production/index.mjs");
  return {
    name: "brevalon-production-react-router",
    apply: "build" as const,
    enforce: "pre" as const,
    resolveId(source: string) {
      return source === "react-router" ? production : null;
    },
    transform(code: string, id: string) {
      if (!id.includes("/node_modules/react-router/dist/production/")) return null;
      const lean = code
        .replace(/^[\w$]+\.displayName = "[^"\n]*";$/gm, "")
        .replace(/\b(React\d*)\.(forwardRef|memo|createContext)\(/g, "/* @__PURE__ */ $1.$2(");
      // Lines stay where they were.
      return { code: lean, map: null };
    },
  };
}

// React's JSX runtime is CommonJS, which the bundler calls as `(0,x.jsx)(…)` for each
// element; read once into module bindings, its functions are called as plain `x(…)`.
function esJsxRuntime() {
  const shim = "\0brevalon-jsx-runtime";
  const runtime = resolve(webRoot, "../node_modules/react/jsx-runtime.js");
  return {
    name: "brevalon-es-jsx-runtime",
    apply: "build" as const,
    enforce: "pre" as const,
    resolveId(source: string) {
      return source === "react/jsx-runtime" ? shim : null;
    },
    load(id: string) {
      if (id !== shim) return null;
      return `import * as runtime from ${JSON.stringify(runtime)};\nexport const jsx = runtime.jsx, jsxs = runtime.jsxs, Fragment = runtime.Fragment;\n`;
    },
  };
}

// Which on-demand entries (targets of import()) reach each module through static
// imports, read from the module graph once it is complete.
const lazyReach = new Map<string, Set<string>>();
function moduleReach() {
  return {
    name: "brevalon-module-reach",
    apply: "build" as const,
    buildEnd(this: {
      getModuleIds(): IterableIterator<string>;
      getModuleInfo(id: string): { importedIds: readonly string[]; dynamicallyImportedIds: readonly string[] } | null;
    }) {
      lazyReach.clear();
      const ids = [...this.getModuleIds()];
      const lazyEntries = new Set(ids.flatMap((id) => this.getModuleInfo(id)?.dynamicallyImportedIds ?? []));
      for (const entry of lazyEntries) {
        const stack = [entry];
        const seen = new Set<string>();
        while (stack.length) {
          const id = stack.pop()!;
          if (seen.has(id)) continue;
          seen.add(id);
          if (!lazyReach.has(id)) lazyReach.set(id, new Set());
          lazyReach.get(id)!.add(entry);
          stack.push(...(this.getModuleInfo(id)?.importedIds ?? []));
        }
      }
    },
  };
}

// The screens big enough for a chunk of their own, with what only they use.
const ownChunkScreen = /\/web\/(editor\/(OverlayEditor|AlertEditor)|pages\/(SettingsPage|TemplatesPage|AlertsPage|PlayerPage|AssetsPage))\.tsx$/;

// Everything else that loads on demand (the small screens, the player bar, dialogs and
// the library code that several screens share) goes into one chunk: the program
// compresses each file on its own, and one file of shared code packs far better than
// dozens of small ones, each with its own import and export lists.
export function onDemandChunk(id: string): string | null {
  const entries = lazyReach.get(id);
  if (!entries) return null;
  if (entries.size === 1 && ownChunkScreen.test([...entries][0])) return null;
  return "shared";
}

export default defineConfig({
  root: webRoot,
  base: "/",
  publicDir: false,
  plugins: [react(), tailwindcss(), productionReactRouter(), esJsxRuntime(), waitingScreen(), plainLogo(), copyLocales(), moduleReach()],
  define: {
    __BREVALON_BACKEND_URL__: JSON.stringify(process.env.BREVALON_BACKEND_URL ?? "https://api.brevalon.app"),
    __BREVALON_VERSION__: JSON.stringify(process.env.BREVALON_VERSION ?? "0.0.2"),
    __BREVALON_COMPILED_TEXTS__: JSON.stringify(
      pickCompiledTexts((language, namespace) =>
        JSON.parse(readFileSync(resolve(webRoot, "locales", language, `${namespace}.json`), "utf8")),
      ),
    ),
  },
  build: {
    outDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The whole interface has a budget of 743 KB of JavaScript.
    chunkSizeWarningLimit: 743,
    // A chunk's own imports follow it from the embedded assets at once; Vite's preload
    // helper would cost the start-up chunk more than it saves.
    modulePreload: false,
    rolldownOptions: {
      input: {
        index: resolve(webRoot, "index.html"),
        splash: resolve(webRoot, "splash.html"),
      },
      output: {
        codeSplitting: {
          groups: [
            // What the main page loads at start stays one chunk (its modules run in their
            // import order). The waiting page has no module of its own and must load none.
            { name: "index", tags: ["$initial"], test: (id: string) => !id.endsWith("/splash.html"), priority: 2 },
            { name: onDemandChunk, priority: 1 },
          ],
        },
      },
    },
  },
  test: {
    root: webRoot,
    environment: "jsdom",
    setupFiles: ["./test-setup.ts"],
    // Rendering tests of whole screens take seconds on a busy two-core machine.
    testTimeout: 20_000,
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["**/node_modules/**", "**/dist/**"],
  },
});
