// Size of the web interface's JavaScript and the signed-in start of the real program.
//
//   isolated bash bench/web_budget.sh [runs]
//
// 1. Every chunk of build/dev/web-dist, raw and brotli (as the program embeds it); the
//    start-up JavaScript is the module scripts of index.html and everything they import
//    statically (what loads before the first screen is drawn); the rest loads on demand.
//    Both sums are printed beside the one-bundle interface of 929,702 B / 248,605 B.
// 2. exec → first paint of the main window's first screen with a stored login
//    (development backend, Xvfb), median of the runs. Listens on ports: run it isolated.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { brotliCompressSync, constants as zc } from "node:zlib";
import { buildDir, compiledBackend, program, programEnv } from "../tests/support/program_env.mjs";

const dist = join(buildDir, "web-dist");
const ONE_BUNDLE = { raw: 929_702, brotli: 248_605 };
const runs = Number(process.argv[2] ?? 5);

const brotli = (buf) =>
  brotliCompressSync(buf, {
    params: { [zc.BROTLI_PARAM_QUALITY]: 11, [zc.BROTLI_PARAM_MODE]: zc.BROTLI_MODE_TEXT, [zc.BROTLI_PARAM_SIZE_HINT]: buf.length },
  }).length;

/** Chunks a module imports statically ("./x.js" beside it). Dynamic import() is not followed. */
export function staticImports(code) {
  const found = new Set();
  const re = /(?:^|[;}\n])\s*(?:import|export)\s*(?:[\w$*{}\s,]+?\s*from\s*)?["']\.\/([\w.$-]+\.js)["']/g;
  for (const m of code.matchAll(re)) found.add(m[1]);
  return [...found];
}

function chunkReport() {
  const assets = join(dist, "assets");
  const html = readFileSync(join(dist, "index.html"), "utf8");
  const entries = [...html.matchAll(/<script type="module"[^>]*src="\/assets\/([^"]+\.js)"/g)].map((m) => m[1]);
  if (entries.length === 0) throw new Error("index.html names no entry module");
  const chunks = new Map();
  for (const name of readdirSync(assets).filter((f) => f.endsWith(".js"))) {
    const buf = readFileSync(join(assets, name));
    chunks.set(name, { name, raw: buf.length, brotli: brotli(buf), imports: staticImports(buf.toString("utf8")) });
  }
  const startup = new Set();
  const visit = (name) => {
    if (startup.has(name)) return;
    if (!chunks.has(name)) throw new Error(`${name} is imported but not in the build`);
    startup.add(name);
    for (const dep of chunks.get(name).imports) visit(dep);
  };
  entries.forEach(visit);
  return { chunks: [...chunks.values()], startup };
}

const sum = (list) => list.reduce((a, c) => ({ raw: a.raw + c.raw, brotli: a.brotli + c.brotli }), { raw: 0, brotli: 0 });
const ratio = (s) => `${s.raw.toLocaleString("en")} B raw (${(s.raw / ONE_BUNDLE.raw).toFixed(2)}×), ${s.brotli.toLocaleString("en")} B brotli (${(s.brotli / ONE_BUNDLE.brotli).toFixed(2)}×)`;

function printBudget() {
  const { chunks, startup } = chunkReport();
  chunks.sort((a, b) => Number(startup.has(b.name)) - Number(startup.has(a.name)) || b.raw - a.raw);
  console.log("chunk                                        raw B    brotli B   loads");
  for (const c of chunks) {
    console.log(`${c.name.padEnd(40)} ${String(c.raw).padStart(9)} ${String(c.brotli).padStart(11)}   ${startup.has(c.name) ? "at start" : "on demand"}`);
  }
  console.log(`start-up JavaScript (${startup.size} of ${chunks.length} chunks): ${ratio(sum(chunks.filter((c) => startup.has(c.name))))}`);
  console.log(`all JavaScript: ${ratio(sum(chunks))}`);
  console.log(`  (beside the one-bundle interface of ${ONE_BUNDLE.raw.toLocaleString("en")} B raw / ${ONE_BUNDLE.brotli.toLocaleString("en")} B brotli)`);
}

// ---- start-up of the real program ----

function startProgram(home) {
  const env = programEnv(home);
  const execAt = performance.timeOrigin + performance.now();
  const child = spawn("xvfb-run", ["-a", "-s", "-screen 0 1600x1000x24", program], { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
  let output = "";
  const stop = () =>
    new Promise((r) => {
      if (child.exitCode !== null) return r();
      child.once("exit", r);
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        r();
      }
    });
  const host = new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`no test host line within 60 s:\n${output}`)), 60_000);
    child.stdout.on("data", (c) => {
      output += c;
      const m = /brevalon test host: (http:\/\/127\.0\.0\.1:\d+)\/\?token=([0-9a-f]+)/.exec(output);
      if (m) {
        clearTimeout(timer);
        ok({ base: m[1], token: m[2] });
      }
    });
    child.stderr.on("data", (c) => (output += c));
    child.on("exit", (code) => fail(new Error(`the program ended (${code}):\n${output}`)));
  });
  return { execAt, host, stop };
}

/** One connection to the test host; request({cmd|eval, …}) resolves with `ok` or rejects with `err`. */
async function connect({ base, token }) {
  const ws = new WebSocket(`${base.replace("http:", "ws:")}/bridge?token=${token}`);
  await new Promise((ok, fail) => {
    ws.onopen = ok;
    ws.onerror = () => fail(new Error("the test host cannot be reached"));
  });
  let next = 1;
  const waiting = new Map();
  ws.onmessage = (e) => {
    const m = JSON.parse(e.data);
    const w = waiting.get(m.id);
    if (!w) return;
    waiting.delete(m.id);
    if ("err" in m) w.fail(new Error(m.err));
    else w.ok(m.ok);
  };
  return {
    request: (msg) =>
      new Promise((ok, fail) => {
        const id = next++;
        waiting.set(id, { ok, fail });
        ws.send(JSON.stringify({ id, ...msg }));
      }),
    close: () => ws.close(),
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, fn, timeoutMs = 60_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await fn().catch(() => undefined);
    if (v !== undefined && v !== null && v !== false) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

/** A token of the development backend, got through its desktop login as a user would. */
async function backendToken(backendUrl) {
  const sessionId = `bench-${process.pid}-${Date.now()}`;
  const confirm = await fetch(`${backendUrl}/api/twitch/auth/confirm`, {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ session_id: sessionId, desktop: "true", username: "benchstreamer" }),
    redirect: "manual",
  });
  if (confirm.status >= 400) throw new Error(`login confirm: HTTP ${confirm.status}`);
  const poll = await (await fetch(`${backendUrl}/api/twitch/token-poll?session_id=${sessionId}`)).json();
  if (!poll.found || !poll.token) throw new Error("the development backend gave no token");
  return poll.token;
}

// In the main page: when its first screen was first painted (ms since the epoch), once known.
const FIRST_SCREEN = `
  const mark = performance.getEntriesByName("brevalon-first-screen")[0];
  const fcp = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
  if (!mark || !fcp) return null;
  const scripts = performance.getEntriesByType("resource").filter((e) => e.name.endsWith(".js") && e.startTime <= mark.startTime);
  return { at: performance.timeOrigin + Math.max(mark.startTime, fcp.startTime), route: location.hash, scripts: scripts.map((e) => e.name.replace(/^.*\\//, "")) };`;

async function measureStart() {
  if (!existsSync(program)) throw new Error(`${program} is missing: run ./scripts/build.sh dev first`);
  const { url: backendUrl, port } = compiledBackend();
  const { startDevBackend } = await import("../devbackend/server.mjs");
  const backend = await startDevBackend({ port, quiet: true });
  const home = mkdtempSync(join(tmpdir(), "brevalon-bench-"));
  try {
    // Sign in once: the token goes into the program's own store, as after a login.
    const token = await backendToken(backendUrl);
    {
      const p = startProgram(home);
      const host = await connect(await p.host);
      await host.request({ cmd: "store_token", args: { token } });
      host.close();
      await p.stop();
    }
    const times = [];
    let last;
    for (let i = 0; i < runs; i++) {
      const p = startProgram(home);
      try {
        const host = await connect(await p.host);
        const shown = await until("the first screen", () => host.request({ eval: FIRST_SCREEN, window: "main" }));
        times.push(shown.at - p.execAt);
        last = shown;
        host.close();
      } finally {
        await p.stop();
      }
    }
    times.sort((a, b) => a - b);
    console.log(
      `exec → main window first paint of the signed-in start (${last.route}), ${runs} runs: median ${times[times.length >> 1].toFixed(0)} ms (min ${times[0].toFixed(0)}, max ${times.at(-1).toFixed(0)})`,
    );
    if (last.scripts.length) console.log(`  scripts the page had loaded by then: ${last.scripts.join(", ")}`);
  } finally {
    rmSync(home, { recursive: true, force: true });
    await backend.close();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  printBudget();
  await measureStart();
  process.exit(0);
}
