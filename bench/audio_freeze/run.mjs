#!/usr/bin/env node
// Track starts in the program's own web view, over and over, with real pointer
// clicks (xdotool) in the program's window on the assets page. Counts the
// cycles, the freezes (the page stops answering) and the time per cycle; on a
// freeze it saves the web process's stacks and starts the program again.
//
// usage: node bench/audio_freeze/run.mjs [cycles=200]
//   BENCH_VARIANT=quick     a change of mind per cycle: A is started and, 0 to
//                           BENCH_GAP_MS (60) ms later, B instead; then B is
//                           sought to 75 % and played to its end. Default: play A,
//                           seek to 75 %, wait for the end, play B, the same.
//   BENCH_CPUS=list         pins the program and its web processes to these
//                           processors (taskset): a busy machine, where a track's
//                           start takes longer
//   BENCH_KEEP_STACKS=dir   where the stacks of a freeze go (default: a temporary folder)
//   BENCH_FREEZE_S=n        how long the page may stay silent before it counts as
//                           frozen (15; the program itself restarts a page that
//                           stays silent about 20 s)
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import WebSocket from "ws";
import { startDevBackend } from "../../devbackend/server.mjs";
import { toneWav } from "../../devbackend/store.mjs";
import { compiledBackend, program, programEnv } from "../../tests/support/program_env.mjs";

const CYCLES = Number(process.argv[2] ?? 200);
const FREEZE_MS = Number(process.env.BENCH_FREEZE_S ?? 15) * 1000;
const TRACK_S = 4;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const percentile = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};

/** An Xvfb of its own; resolves with its display name. */
function startXvfb() {
  const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  return new Promise((ok, fail) => {
    let text = "";
    x.stdio[3].on("data", (c) => {
      text += c;
      if (text.includes("\n")) ok({ display: `:${text.trim()}`, stop: () => x.kill() });
    });
    x.on("exit", (code) => fail(new Error(`Xvfb ended (${code})`)));
  });
}

class TestHost {
  constructor(base, token) {
    this.ws = new WebSocket(`${base.replace("http:", "ws:")}/bridge?token=${token}`);
    this.next = 1;
    this.waiting = new Map();
    this.ws.on("message", (data) => {
      const m = JSON.parse(String(data));
      const w = this.waiting.get(m.id);
      if (!w) return;
      this.waiting.delete(m.id);
      if ("err" in m) w.fail(new Error(m.err));
      else w.ok(m.ok);
    });
    this.opened = new Promise((ok, fail) => {
      this.ws.once("open", ok);
      this.ws.once("error", fail);
    });
  }
  async request(message, timeout = FREEZE_MS) {
    await this.opened;
    const id = this.next++;
    return new Promise((ok, fail) => {
      const timer = setTimeout(() => {
        this.waiting.delete(id);
        fail(new Error(`no answer within ${timeout} ms`));
      }, timeout);
      this.waiting.set(id, {
        ok: (v) => (clearTimeout(timer), ok(v)),
        fail: (e) => (clearTimeout(timer), fail(e)),
      });
      this.ws.send(JSON.stringify({ ...message, id }));
    });
  }
  eval(body, timeout) {
    return this.request({ eval: body, window: "main" }, timeout);
  }
  close() {
    this.ws.terminate();
  }
}

/** The program with a throw-away home; resolves once its test host answers. */
function startProgram(display, home) {
  const env = programEnv(home, { DISPLAY: display });
  const cpus = process.env.BENCH_CPUS;
  const [cmd, args] = cpus ? ["taskset", ["-c", cpus, program]] : [program, []];
  const child = spawn(cmd, args, { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
  let output = "";
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`no test host line within 60 s:\n${output}`)), 60_000);
    child.stdout.on("data", (c) => {
      output += c;
      const m = /brevalon test host: (http:\/\/127\.0\.0\.1:\d+)\/\?token=([0-9a-f]+)/.exec(output);
      if (m && !child.host) {
        clearTimeout(timer);
        child.output = () => output;
        child.host = new TestHost(m[1], m[2]);
        ok(child);
      }
    });
    child.stderr.on("data", (c) => (output += c));
    child.on("exit", (code) => !child.host && fail(new Error(`the program ended (${code}):\n${output}`)));
  });
}

function stopProgram(child) {
  child.host?.close();
  try {
    process.kill(-child.pid, "SIGKILL");
  } catch {
    /* gone */
  }
}

/** The program's web processes (children named WebKitWebProcess). */
function webProcesses(pid) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8").trim();
      const [, comm, rest] = /^\d+ \((.*)\) (.*)$/.exec(stat);
      const ppid = Number(rest.split(" ")[1]);
      if (ppid === pid && comm.startsWith("WebKitWebProces")) found.push(Number(entry));
    } catch {
      /* gone meanwhile */
    }
  }
  return found;
}

function stacksOf(pid) {
  try {
    return execFileSync("gdb", ["-p", String(pid), "-batch", "-ex", "set pagination off", "-ex", "thread apply all bt"], {
      encoding: "utf8",
      timeout: 120_000,
      stdio: ["ignore", "pipe", "pipe"],
    });
  } catch (e) {
    return `gdb failed: ${e.message}\n${e.stdout ?? ""}`;
  }
}

async function until(fn, timeout, what) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

function xdotool(display, ...args) {
  return execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
}

/** Signs the program's page in and opens the assets page; finds where the page sits on the screen. */
async function prepare(child, display, token, user) {
  const host = child.host;
  await until(async () => (await host.request({ windows: true })).some((w) => w.label === "main" && w.visible), 60_000, "the main window");
  // The page's own origin (not the blank page before it), so that its storage is there.
  await until(() => host.eval(`return !!document.querySelector("#root") && location.protocol !== "about:";`).catch(() => false), 60_000, "the page");
  const stored = await host.request({ cmd: "store_token", args: { token } });
  if (stored !== null) throw new Error(`store_token: ${JSON.stringify(stored)}`);
  await host.eval(`localStorage.setItem("user", ${JSON.stringify(JSON.stringify(user))}); location.hash = "#/assets"; location.reload(); return true;`);
  await until(
    () => host.eval(`return document.querySelectorAll('[data-testid="asset-row"] [data-testid="asset-play"]').length >= 2;`).catch(() => false),
    60_000,
    "the assets page",
  );
  // Where the page's (0, 0) is on the screen: move the pointer into the window and ask the page.
  await host.eval(`window.__pointer = null; addEventListener("mousemove", (e) => (window.__pointer = [e.clientX, e.clientY])); return true;`);
  const win = xdotool(display, "search", "--onlyvisible", "--pid", String(child.pid)).trim().split("\n")[0];
  const geometry = xdotool(display, "getwindowgeometry", "--shell", win);
  const g = Object.fromEntries(geometry.trim().split("\n").map((l) => l.split("=")));
  const [sx, sy] = [Number(g.X) + 200, Number(g.Y) + 200];
  xdotool(display, "mousemove", String(sx - 5), String(sy - 5));
  xdotool(display, "mousemove", String(sx), String(sy));
  const [cx, cy] = await until(() => host.eval(`return window.__pointer;`), 5000, "a pointer move in the page");
  return { dx: sx - cx, dy: sy - cy };
}

/** Where an element of the page is on the screen: a point a fraction across its middle. */
async function pointOf(host, offset, selector, fx = 0.5) {
  const box = await host.eval(
    `const e = document.querySelector(${JSON.stringify(selector)}); if (!e) return null; const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height];`,
  );
  if (!box) throw new Error(`nothing at ${selector}`);
  return [Math.round(box[0] + box[2] * fx + offset.dx), Math.round(box[1] + box[3] / 2 + offset.dy)];
}

function click(display, [x, y]) {
  xdotool(display, "mousemove", String(x), String(y), "click", "1");
}

/** A real click at the centre (or a fraction across) of an element of the page. */
async function clickOn(host, display, offset, selector, fx = 0.5) {
  click(display, await pointOf(host, offset, selector, fx));
}

const PLAYER = `const a = document.querySelector("audio");
  const s = a ? { src: a.getAttribute("src") || "", paused: a.paused, ended: a.ended, time: a.currentTime, state: a.readyState } : null;
  const t = document.querySelector('[data-testid="player-title"]');
  return { ...s, title: t ? t.textContent : "" };`;

/** One cycle on one track: start it, seek to 75 %, wait for its end. */
async function playThrough(host, display, offset, id, name) {
  const row = `[data-testid="asset-row"][data-asset-id="${id}"]`;
  await clickOn(host, display, offset, `${row} [data-testid="asset-play"]`);
  await until(async () => {
    const p = await host.eval(PLAYER);
    return p.title.includes(name) && !p.paused && p.time > 0.2;
  }, FREEZE_MS, `${name} playing`);
  await clickOn(host, display, offset, `${row} [data-testid="waveform"]`, 0.75);
  await until(async () => {
    const p = await host.eval(PLAYER);
    return p.ended || p.paused || !p.title.includes(name);
  }, FREEZE_MS, `${name} ending`);
}

/**
 * A change of mind: A is started and, before it plays, B instead (as a double
 * press of Next does); then B is sought to 75 % and played to its end.
 */
async function quickChange(host, display, offset, [a, b]) {
  const play = (t) => pointOf(host, offset, `[data-testid="asset-row"][data-asset-id="${t.id}"] [data-testid="asset-play"]`);
  const [pa, pb] = [await play(a), await play(b)];
  // One xdotool run, so the two clicks are only the chosen gap apart.
  const gap = (Math.random() * Number(process.env.BENCH_GAP_MS ?? 60)) / 1000;
  xdotool(display, "mousemove", String(pa[0]), String(pa[1]), "click", "1", "sleep", gap.toFixed(3), "mousemove", String(pb[0]), String(pb[1]), "click", "1");
  await until(async () => {
    const p = await host.eval(PLAYER);
    return p.title.includes(b.name) && !p.paused && p.time > 0.2;
  }, FREEZE_MS, `${b.name} playing`);
  await clickOn(host, display, offset, `[data-testid="asset-row"][data-asset-id="${b.id}"] [data-testid="waveform"]`, 0.75);
  await until(async () => {
    const p = await host.eval(PLAYER);
    return p.ended || p.paused || !p.title.includes(b.name);
  }, FREEZE_MS, `${b.name} ending`);
}

async function main() {
  if (!existsSync(program)) throw new Error(`${program} is missing: run ./scripts/build.sh dev first`);
  const keep = process.env.BENCH_KEEP_STACKS ?? mkdtempSync(join(tmpdir(), "brevalon-freeze-stacks-"));
  mkdirSync(keep, { recursive: true });
  const backend = await startDevBackend({ port: compiledBackend().port, quiet: true });
  const x = await startXvfb();
  const { store } = backend;
  const user = store.defaultUser;
  const tracks = ["A", "B"].map((name, i) => {
    const id = `asset_freeze_${name.toLowerCase()}`;
    const path = join(store.dir, `${id}.wav`);
    writeFileSync(path, toneWav(TRACK_S, 330 + 110 * i));
    store.assets.set(id, {
      id, userId: user.id, type: "AUDIO", originalName: `Track ${name}.wav`, mimeType: "audio/wav",
      size: readFileSync(path).length, createdAt: new Date().toISOString(), processingStatus: "READY", path,
    });
    return { id, name: `Track ${name}.wav` };
  });
  const token = store.issueToken(user.id);
  const pageUser = { id: user.id, email: user.email, role: "USER", language: "en", createdAt: user.createdAt, twitchUsername: user.twitchUsername };

  const times = [];
  const freezes = [];
  let done = 0;
  let child;
  let home;
  // Stopped from outside: the program, its web processes and the display go too.
  for (const signal of ["SIGINT", "SIGTERM"])
    process.once(signal, () => {
      if (child) stopProgram(child);
      x.stop();
      process.exit(130);
    });
  try {
    while (done < CYCLES) {
      home = mkdtempSync(join(tmpdir(), "brevalon-freeze-home-"));
      child = await startProgram(x.display, home);
      const offset = await prepare(child, x.display, token, pageUser);
      try {
        for (; done < CYCLES; done++) {
          const started = performance.now();
          if (process.env.BENCH_VARIANT === "quick") await quickChange(child.host, x.display, offset, done % 2 ? [...tracks].reverse() : tracks);
          else for (const t of tracks) await playThrough(child.host, x.display, offset, t.id, t.name);
          times.push(performance.now() - started);
          if ((done + 1) % 10 === 0) console.log(`${done + 1} cycles, median ${(percentile(times, 50) / 1000).toFixed(2)} s`);
        }
      } catch (e) {
        // Still answering, and not brought back by the program? Then it was a slow or failed step.
        const alive = await child.host.eval("return true;", 2000).catch(() => false);
        const restarted = child.output().includes("stopped answering");
        if (alive && !restarted) throw e;
        if (alive) {
          // The program's page watch got there first: the stuck web process is gone.
          console.log(`freeze in cycle ${done + 1}, ended by the program's page watch (${e.message})`);
          freezes.push({ cycle: done + 1 });
        } else {
          const file = join(keep, `freeze-${freezes.length + 1}.txt`);
          const stacks = webProcesses(child.pid).map((pid) => `=== WebKitWebProcess ${pid}\n${stacksOf(pid)}`);
          writeFileSync(file, `cycle ${done + 1}: ${e.message}\n\n${stacks.join("\n")}`);
          freezes.push({ cycle: done + 1, file });
          console.log(`freeze in cycle ${done + 1} (${e.message}); stacks in ${file}`);
        }
        done++;
      }
      stopProgram(child);
      child = undefined;
      rmSync(home, { recursive: true, force: true });
    }
  } finally {
    if (child) stopProgram(child);
    if (home) rmSync(home, { recursive: true, force: true });
    x.stop();
    await backend.close();
  }
  const cycle = process.env.BENCH_VARIANT === "quick" ? "A started, B instead 0-" + (process.env.BENCH_GAP_MS ?? 60) + " ms later, B sought to 75 %, its end" : "A started, sought to 75 %, its end, the same for B";
  console.log(`cycles run: ${done} (each: ${cycle})${process.env.BENCH_CPUS ? `, program on processors ${process.env.BENCH_CPUS}` : ""}`);
  console.log(`freezes: ${freezes.length}${freezes.length ? ` (cycles ${freezes.map((f) => f.cycle).join(", ")})` : ""}`);
  console.log(
    `time per cycle: median ${(percentile(times, 50) / 1000).toFixed(2)} s, p90 ${(percentile(times, 90) / 1000).toFixed(2)} s, max ${(Math.max(...times) / 1000).toFixed(2)} s`,
  );
}

await main();
