#!/usr/bin/env node
// Builds the player-page benchmark, serves it with one audio file and reads its
// figures from Chromium: the first render of 2,000 assets, the redraws while a
// track plays, and the main-thread time of the player's 100 ms sampling (from a
// trace of the page, so a tick's figure holds the frame it causes).
// usage: node bench/player/run.mjs
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";
import { toneWav } from "../../devbackend/store.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const PLAY_SECONDS = 5;
const percentile = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
// Main-thread work per sampling tick, from a trace: the renderer's main thread
// is the one that marks the ticks; each tick counts every task it ran from that
// tick until the next (the tick, the render and the frame it causes, and
// anything else the page did meanwhile).
function tickCosts(trace) {
  const events = JSON.parse(trace).traceEvents;
  const marks = events.filter((e) => e.name === "TimeStamp" && e.args?.data?.message === "player-tick");
  if (marks.length === 0) return [];
  const { pid, tid } = marks[0];
  const tasks = [];
  let end = -1;
  for (const e of events
    .filter((e) => e.pid === pid && e.tid === tid && e.ph === "X" && e.dur !== undefined)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur)) {
    if (e.ts < end) continue;
    tasks.push(e);
    end = e.ts + e.dur;
  }
  const starts = marks
    .map((m) => tasks.find((t) => t.ts <= m.ts && m.ts <= t.ts + t.dur)?.ts)
    .filter((ts) => ts !== undefined)
    .sort((a, b) => a - b);
  const costs = [];
  for (let i = 0; i + 1 < starts.length; i++) {
    const busy = tasks.filter((t) => t.ts >= starts[i] && t.ts < starts[i + 1]).reduce((n, t) => n + t.dur, 0);
    costs.push(busy / 1000);
  }
  return costs;
}
const out = mkdtempSync(join(tmpdir(), "brevalon-player-bench-"));
// Two builds: as shipped, for the times; and one whose cards sit in Profilers
// (React's profiling build), to count the renders of each card.
async function buildPage(dir, counting) {
  await build({
    configFile: false,
    logLevel: "error",
    root: here,
    base: `/${dir}/`,
    plugins: [react(), tailwindcss()],
    // Asset files come from this page's own server.
    define: { __BREVALON_BACKEND_URL__: JSON.stringify(""), __BREVALON_VERSION__: JSON.stringify("bench") },
    resolve: {
      alias: counting
        ? [
            { find: /^react-dom\/client$/, replacement: "react-dom/profiling" },
            { find: /^\.\/player\/AudioCard$/, replacement: join(here, "CountingAudioCard.tsx") },
          ]
        : [],
    },
    build: { outDir: join(out, dir), emptyOutDir: true },
  });
}
try {
  await buildPage("plain", false);
  await buildPage("counting", true);
  const wav = toneWav(60);
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    if (/^\/api\/assets\/[^/]+\/file$/.test(path)) {
      // Ranges, as the backend answers them: the media player learns the length from them.
      const m = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range ?? "");
      if (!m) return res.writeHead(200, { "Content-Type": "audio/wav", "Accept-Ranges": "bytes" }).end(wav);
      const start = Number(m[1]);
      const end = m[2] ? Math.min(Number(m[2]), wav.length - 1) : wav.length - 1;
      return res
        .writeHead(206, { "Content-Type": "audio/wav", "Accept-Ranges": "bytes", "Content-Range": `bytes ${start}-${end}/${wav.length}` })
        .end(wav.subarray(start, end + 1));
    }
    const file = normalize(join(out, path.endsWith("/") ? `${path}index.html` : path));
    if (!file.startsWith(out)) return res.writeHead(404).end();
    try {
      const body = readFileSync(file);
      res.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--autoplay-policy=no-user-gesture-required"],
  });
  try {
    const port = server.address().port;
    // Plays one track for PLAY_SECONDS on a fresh page of the given build.
    async function session(dir, traced) {
      const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
      await page.goto(`http://127.0.0.1:${port}/${dir}/`);
      await page.waitForFunction(() => window.__bench);
      const figures = await page.evaluate(() => window.__bench.figures);
      await page.evaluate(() => window.__bench.play("a42"));
      await page.waitForFunction(() => window.__bench.position() > 0.2, null, { timeout: 20_000 });
      await page.evaluate(() => {
        window.__bench.cardCommits.clear();
        window.__bench.scripts.length = 0;
      });
      if (traced) await browser.startTracing(page, { categories: ["toplevel", "devtools.timeline"] });
      await page.waitForTimeout(PLAY_SECONDS * 1000);
      const trace = traced ? (await browser.stopTracing()).toString() : "";
      const ticks = traced ? tickCosts(trace) : [];
      const result = await page.evaluate(() => ({
        commits: Object.fromEntries(window.__bench.cardCommits),
        scripts: [...window.__bench.scripts],
        position: window.__bench.position(),
      }));
      await page.close();
      return { figures, ticks, ...result };
    }
    const plain = await session("plain", true);
    const counting = await session("counting", false);
    const others = Object.entries(counting.commits).filter(([id]) => id !== "a42");
    const f = (x) => x.toFixed(2);
    const { figures, ticks, scripts } = plain;
    console.log(`player page, ${figures.cards} audio cards shown of 2000 (grid), and the player bar (Chromium ${browser.version()})`);
    console.log(`  first render: mounted ${f(figures.mounted)} ms, first frame ${f(figures.firstFrame)} ms`);
    console.log(`  while one track plays (${PLAY_SECONDS} s): its card ${f((counting.commits.a42 ?? 0) / PLAY_SECONDS)} renders/s,`);
    console.log(`    other cards ${others.reduce((n, [, c]) => n + c, 0)} renders in all (${others.length} cards)`);
    console.log(`  100 ms sampling tick, main thread: min ${f(Math.min(...ticks))} ms  p50 ${f(percentile(ticks, 50))} ms  p95 ${f(percentile(ticks, 95))} ms  max ${f(Math.max(...ticks))} ms (${ticks.length} ticks)`);
    console.log(`    of which the callback and the render it starts: p50 ${f(percentile(scripts, 50))} ms  p95 ${f(percentile(scripts, 95))} ms  max ${f(Math.max(...scripts))} ms`);
  } finally {
    await browser.close();
    server.close();
  }
} finally {
  rmSync(out, { recursive: true, force: true });
}
