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
const ELEMENTS = 500;
const WARMUP = 60;
const MOVES = 600;
const percentile = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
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
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    const target = page.locator('[data-element-id="el-250"]');
    await target.waitFor();
    const box = await target.boundingBox();
    const start = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    const at = (i) => ({ x: start.x + 4 * (i % 200), y: start.y + ((i * 3) % 300) });

    // A real drag: press on the element, move the pointer step by step, release.
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    for (let i = 1; i <= WARMUP; i++) await page.mouse.move(at(i).x, at(i).y);
    await page.evaluate(() => (window.__probe.recording = true));
    for (let i = WARMUP + 1; i <= WARMUP + MOVES; i++) await page.mouse.move(at(i).x, at(i).y);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.evaluate(() => (window.__probe.recording = false));
    await page.mouse.up();
    const { moves, renders, commits, frames } = await page.evaluate(() => window.__probe);
    const moved = await target.evaluate((el) => el.style.left);

    // Each move to the commit that first drew it (moves that arrive in one frame share it).
    const update = moves.map((m) => commits.find((c) => c >= m) - m).filter((v) => Number.isFinite(v));
    // Each commit from the start of the render that produced it: the main-thread work of one update.
    const work = commits.map((c) => c - renders.filter((r) => r <= c).at(-1)).filter((v) => Number.isFinite(v));
    const intervals = frames.slice(1).map((t, i) => t - frames[i]);
    const f = (x) => x.toFixed(2);
    console.log(`canvas, ${ELEMENTS} elements, a real pointer drag of one element, ${moves.length} moves (Chromium ${browser.version()})`);
    console.log(`  pointer move -> committed (gesture, store, render, layout): p50 ${f(percentile(update, 50))} ms  p95 ${f(percentile(update, 95))} ms`);
    console.log(`  of which render + commit + layout:                       p50 ${f(percentile(work, 50))} ms  p95 ${f(percentile(work, 95))} ms`);
    console.log(`  frame interval while dragging:                           p50 ${f(percentile(intervals, 50))} ms  p95 ${f(percentile(intervals, 95))} ms`);
    console.log(`  commits ${commits.length}, frames ${frames.length}; the element ended at left ${moved}`);
  } finally {
    await browser.close();
    server.close();
  }
} finally {
  rmSync(out, { recursive: true, force: true });
}
