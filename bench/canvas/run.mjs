#!/usr/bin/env node
// Builds the canvas benchmark page, serves it on an ephemeral port and reads its
// figures from Chromium. usage: node bench/canvas/run.mjs
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";

const here = fileURLToPath(new URL(".", import.meta.url));
const out = mkdtempSync(join(tmpdir(), "brevalon-canvas-bench-"));
try {
  await build({
    configFile: false,
    logLevel: "error",
    root: here,
    plugins: [react(), tailwindcss()],
    define: { __BREVALON_BACKEND_URL__: JSON.stringify("https://localhost:1"), __BREVALON_VERSION__: JSON.stringify("bench") },
    build: { outDir: out, emptyOutDir: true },
  });
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    const file = normalize(join(out, path === "/" ? "index.html" : path));
    if (!file.startsWith(out)) return res.writeHead(404).end();
    try {
      const body = readFileSync(file);
      res.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: ["--headless", "--no-sandbox"] });
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 800 } });
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    const result = await page.waitForFunction(() => window.__benchResult, null, { timeout: 120_000, polling: 250 });
    const r = await result.jsonValue();
    const f = (x) => x.toFixed(2);
    console.log(`canvas, ${r.elements} elements, one moving per frame, ${r.frames} frames (Chromium ${browser.version()})`);
    console.log(`  state update + render + layout: p50 ${f(r.updateMs.p50)} ms  p95 ${f(r.updateMs.p95)} ms`);
    console.log(`  frame interval:                 p50 ${f(r.frameIntervalMs.p50)} ms  p95 ${f(r.frameIntervalMs.p95)} ms`);
  } finally {
    await browser.close();
    server.close();
  }
} finally {
  rmSync(out, { recursive: true, force: true });
}
