/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { cpSync, existsSync } from "node:fs";
import { resolve } from "node:path";

const webRoot = __dirname;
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

export default defineConfig({
  root: webRoot,
  base: "/",
  publicDir: resolve(webRoot, "public"),
  plugins: [react(), tailwindcss(), copyLocales()],
  define: {
    __BREVALON_BACKEND_URL__: JSON.stringify(process.env.BREVALON_BACKEND_URL ?? "https://api.brevalon.app"),
    __BREVALON_VERSION__: JSON.stringify(process.env.BREVALON_VERSION ?? "0.0.2"),
  },
  build: {
    outDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        index: resolve(webRoot, "index.html"),
        splash: resolve(webRoot, "splash.html"),
      },
    },
  },
  test: {
    root: webRoot,
    environment: "jsdom",
    setupFiles: ["./test-setup.ts"],
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["**/node_modules/**", "**/dist/**"],
  },
});
