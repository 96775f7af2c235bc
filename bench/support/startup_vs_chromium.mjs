// Start-up, memory and idle CPU of the program beside a Chromium app window
// (`chromium --app=…`, the usual way to ship a web interface as a desktop
// program) showing the same page, measured in one run, interleaved.
//
//   bash bench/startup_vs_chromium.sh [splash|signed-in|all] [rounds]
//
// Run it inside a private network namespace (`isolated …`): it opens its own
// Xvfb, and the signed-in part runs the development backend on its port.
//
// splash:    release build, no backend reachable (the program stays on its
//            splash); Chromium shows the same splash.html. Per round: exec →
//            window titled and viewable, exec → first content pixels, the
//            process group's memory at 10 s (each physical page once) and its
//            CPU from 5 to 15 s. BENCH_BASELINE=<program file> adds that
//            program (an earlier build, say) to every round, in its own column.
// signed-in: development build (the backend it names is the development
//            backend started here), signed in, on the projects page; Chromium
//            shows the same build of the interface on the same page, its
//            commands answered over the test host's WebSocket by a helper
//            program on a display of its own (outside the measured group,
//            running only during Chromium's rounds: both would bind the local
//            server's fixed port).
//            Memory 5 s after the page asked for its projects, CPU over the
//            10 s after that.
import { spawn, execFileSync } from "node:child_process";
import { closeSync, existsSync, mkdtempSync, openSync, readFileSync, readSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

const root = resolve(import.meta.dirname, "../..");
const tools = process.env.BENCH_TOOLS_DIR ?? join(root, "build/dev/bench");
const windowTiming = join(tools, "window_timing");
const releaseBinary = join(root, "build/release/brevalon-desktop");
const devBinary = join(root, "build/dev/brevalon-desktop");
const CHROMIUM_FLAGS = ["--no-first-run", "--no-default-browser-check", "--password-store=basic"];
// As root Chromium refuses to start without this.
if (process.getuid?.() === 0) CHROMIUM_FLAGS.push("--no-sandbox");

// ---------------------------------------------------------------------------
// processes

// Everything started here goes when the script ends, however it ends.
const spawned = new Set();
process.on("exit", () => {
  for (const pid of spawned) for (const p of processTree(pid)) {
    try {
      process.kill(p, "SIGKILL");
    } catch {
      // gone
    }
  }
});
for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => process.exit(130));

function processTable() {
  const table = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      // after the name: state, ppid, …
      table.set(Number(name), { ppid: Number(f[1]) });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

/** The process and everything below it. */
function processTree(pid, table = processTable()) {
  const out = [pid];
  for (let i = 0; i < out.length; i++) for (const [p, info] of table) if (info.ppid === out[i]) out.push(p);
  return out.filter((p) => table.has(p));
}

/**
 * One field of every thread's scheduler statistics in a process tree, by
 * process/thread id: 0 the CPU time so far (nanoseconds), 2 how often it ran.
 */
function treeSchedstat(pid, field) {
  const threads = new Map();
  for (const p of processTree(pid)) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${p}/task`);
    } catch {
      continue;
    }
    for (const t of tasks) {
      try {
        threads.set(`${p}/${t}`, Number(readFileSync(`/proc/${p}/task/${t}/schedstat`, "utf8").split(" ")[field]));
      } catch {
        // ended meanwhile
      }
    }
  }
  return threads;
}

/** CPU time of every thread of a process tree so far (nanoseconds). */
const treeCpu = (pid) => treeSchedstat(pid, 0);

/** Times each thread of a process tree has been scheduled so far. */
const treeWakeups = (pid) => treeSchedstat(pid, 2);

/**
 * Cores used between two treeCpu samples taken `seconds` apart. A thread that
 * started meanwhile counts whole; one that ended meanwhile drops out (its time
 * in the window is not known), rather than taking its whole past off the sum.
 */
function coresBetween(before, after, seconds) {
  let ns = 0;
  for (const [id, t] of after) ns += t - (before.get(id) ?? 0);
  return ns / 1e9 / seconds;
}

/** Physical memory of a group of processes, every page counted once (root only). */
function groupMemoryKiB(pids) {
  const frames = new Set();
  const chunkPages = 1 << 16;
  const buf = Buffer.alloc(chunkPages * 8);
  for (const pid of pids) {
    let smaps;
    let fd;
    try {
      smaps = readFileSync(`/proc/${pid}/smaps`, "utf8");
      fd = openSync(`/proc/${pid}/pagemap`, "r");
    } catch {
      continue;
    }
    let range = null;
    for (const line of smaps.split("\n")) {
      const m = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
      if (m) {
        range = [Number(BigInt(`0x${m[1]}`) / 4096n), Number(BigInt(`0x${m[2]}`) / 4096n)];
        continue;
      }
      if (!range || !line.startsWith("Rss:") || Number.parseInt(line.slice(4), 10) === 0) continue;
      for (let page = range[0]; page < range[1]; page += chunkPages) {
        const n = Math.min(chunkPages, range[1] - page);
        let got = 0;
        try {
          got = readSync(fd, buf, 0, n * 8, page * 8);
        } catch {
          break;
        }
        for (let i = 0; i + 8 <= got; i += 8) {
          const hi = buf.readUInt32LE(i + 4);
          if (hi & 0x80000000) frames.add((hi & 0x7fffff) * 2 ** 32 + buf.readUInt32LE(i));
        }
      }
    }
    closeSync(fd);
  }
  return frames.size * 4;
}

async function killTree(pid) {
  const pids = processTree(pid);
  for (const p of pids) {
    try {
      process.kill(p, "SIGTERM");
    } catch {
      // already gone
    }
  }
  for (let i = 0; i < 30 && pids.some((p) => existsSync(`/proc/${p}`)); i++) await sleep(100);
  for (const p of pids) {
    try {
      process.kill(p, "SIGKILL");
    } catch {
      // already gone
    }
  }
}

function freshHome(tag) {
  const home = mkdtempSync(join(tmpdir(), `brevalon-bench-${tag}-`));
  return {
    home,
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_DATA_HOME: join(home, "data"),
      XDG_CACHE_HOME: join(home, "cache"),
      NO_AT_BRIDGE: "1",
    },
  };
}

async function startXvfb() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  spawned.add(xvfb.pid);
  const display = await new Promise((ok, fail) => {
    let text = "";
    xvfb.stdio[3].on("data", (c) => {
      text += c;
      if (text.includes("\n")) ok(`:${text.trim()}`);
    });
    xvfb.on("exit", (code) => fail(new Error(`Xvfb ended (${code})`)));
  });
  return { display, stop: () => xvfb.kill("SIGTERM") };
}

/** Starts cmd through window_timing; resolves with its figures once the window has content. */
function timedStart(title, cmd, env) {
  return new Promise((ok, fail) => {
    const child = spawn(windowTiming, [title, ...cmd], { env, stdio: ["ignore", "pipe", "ignore"] });
    child.stdout.once("data", () => {});
    let out = "";
    child.stdout.on("data", (c) => (out += c));
    child.on("exit", () => {
      try {
        ok(JSON.parse(out));
      } catch {
        fail(new Error(`window_timing gave no figures: ${out}`));
      }
    });
  });
}

async function sleepUntil(t) {
  const wait = t - performance.now();
  if (wait > 0) await sleep(wait);
}

// ---------------------------------------------------------------------------
// figures

const median = (xs) => {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!s.length) return Number.NaN;
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function printTable(title, rows, rounds) {
  console.log(`\n${title} (median of ${rounds} interleaved rounds)`);
  console.log(`${"figure".padEnd(58)} ${"program".padStart(12)} ${"Chromium".padStart(12)} ${"ratio".padStart(7)}  target`);
  for (const r of rows) {
    const p = median(r.program);
    const c = median(r.chromium);
    console.log(
      `${r.name.padEnd(58)} ${r.format(p).padStart(12)} ${r.format(c).padStart(12)} ${(p / c).toFixed(2).padStart(7)}  ${r.target ?? ""}`,
    );
    if (r.baseline?.length) {
      const b = median(r.baseline);
      console.log(`${"  baseline".padEnd(58)} ${r.format(b).padStart(12)} ${"".padStart(12)} ${(b / c).toFixed(2).padStart(7)}`);
    }
  }
  console.log(`each round, program | Chromium${rows[0]?.baseline?.length ? " | baseline" : ""}:`);
  for (const r of rows)
    console.log(
      `  ${r.name.padEnd(56)} ${[r.program, r.chromium, ...(r.baseline?.length ? [r.baseline] : [])].map((xs) => xs.map(r.format).join(", ")).join(" | ")}`,
    );
}

const ms = (x) => `${Math.round(x)} ms`;
const mib = (x) => `${Math.round(x)} MiB`;
const cores = (x) => `${x.toFixed(4)}`;

// ---------------------------------------------------------------------------
// splash

async function splashRound(kind, display, splashFile) {
  const { home, env } = freshHome(kind);
  env.DISPLAY = display;
  const [title, cmd] =
    kind !== "chromium"
      ? ["Brevalon", [kind === "baseline" ? process.env.BENCH_BASELINE : releaseBinary]]
      : ["Brevalon Loading", ["chromium", `--app=file://${splashFile}`, `--user-data-dir=${join(home, "chromium")}`, "--window-size=400,320", ...CHROMIUM_FLAGS]];
  const t0 = performance.now();
  const timing = await timedStart(title, cmd, env);
  spawned.add(timing.pid);
  await sleepUntil(t0 + 5000);
  const cpu5 = treeCpu(timing.pid);
  const wakes5 = process.env.BENCH_THREADS ? treeWakeups(timing.pid) : null;
  const at5 = performance.now();
  await sleepUntil(t0 + 10000);
  const memory = groupMemoryKiB(processTree(timing.pid)) / 1024;
  await sleepUntil(t0 + 15000);
  const cpu15 = treeCpu(timing.pid);
  const idle = coresBetween(cpu5, cpu15, (performance.now() - at5) / 1000);
  if (wakes5) {
    process.stderr.write(`  ${kind}, threads 5–15 s:\n`);
    printThreads(cpu5, cpu15, wakes5, treeWakeups(timing.pid), (performance.now() - at5) / 1000);
  }
  await killTree(timing.pid);
  rmSync(home, { recursive: true, force: true });
  return { ...timing, memory, idle };
}

async function splashPhase(rounds) {
  for (const need of [releaseBinary, windowTiming]) if (!existsSync(need)) throw new Error(`${need} is missing`);
  const splashFile = join(root, "build/release/web-dist/splash.html");
  const x = await startXvfb();
  const rows = {
    viewable: { name: "exec → splash window titled and viewable", format: ms, program: [], chromium: [], baseline: [] },
    painted: { name: "exec → first content pixels in the splash", format: ms, program: [], chromium: [], baseline: [], target: "≤ 0.5" },
    memory: { name: "memory of the process group at 10 s (distinct pages)", format: mib, program: [], chromium: [], baseline: [], target: "≤ 0.75" },
    idle: { name: "CPU on the splash, 5–15 s after start (cores)", format: cores, program: [], chromium: [], baseline: [], target: "≤ 0.5" },
  };
  const kinds = process.env.BENCH_BASELINE ? ["program", "chromium", "baseline"] : ["program", "chromium"];
  try {
    for (let i = 0; i < rounds; i++) {
      // Each round starts with the next one.
      for (const kind of [...kinds.slice(i % kinds.length), ...kinds.slice(0, i % kinds.length)]) {
        const r = await splashRound(kind, x.display, splashFile);
        rows.viewable[kind].push(r.viewable_ms);
        rows.painted[kind].push(r.painted_ms);
        rows.memory[kind].push(r.memory);
        rows.idle[kind].push(r.idle);
        process.stderr.write(`splash round ${i + 1} ${kind}: ${JSON.stringify(r)}\n`);
      }
    }
  } finally {
    x.stop();
  }
  printTable("Splash, no backend reachable: release build beside chromium --app=splash.html", Object.values(rows), rounds);
}

// ---------------------------------------------------------------------------
// signed in

/** The program's bridge test host (development builds): one request at a time. */
class TestHost {
  constructor(url, exited) {
    this.next = 1;
    this.waiting = new Map();
    this.open = this.connect(url, exited);
  }
  /**
   * A busy machine may print the address a while before the host takes
   * connections: keep trying for as long as the program runs (up to 60 s).
   */
  async connect(url, exited) {
    const end = performance.now() + 60_000;
    for (;;) {
      const ws = new WebSocket(url);
      ws.onmessage = (m) => {
        const msg = JSON.parse(m.data);
        const done = this.waiting.get(msg.id);
        if (done) {
          this.waiting.delete(msg.id);
          done(msg);
        }
      };
      try {
        await new Promise((ok, fail) => {
          ws.onopen = ok;
          ws.onerror = fail;
        });
        this.ws = ws;
        return;
      } catch (e) {
        const gone = exited();
        if (gone) throw new Error(`the program ended before its test host took a connection (${gone})`);
        if (performance.now() > end) throw new Error(`test host at ${url} refused: ${e.message ?? e}`);
        await sleep(250);
      }
    }
  }
  async request(message) {
    await this.open;
    const id = this.next++;
    return new Promise((ok) => {
      this.waiting.set(id, ok);
      this.ws.send(JSON.stringify({ ...message, id }));
    });
  }
  close() {
    this.ws?.close();
  }
}

function startDevProgram(env) {
  const child = spawn(devBinary, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  spawned.add(child.pid);
  let output = "";
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`no test host line within 60 s:\n${output}`)), 60_000);
    child.stdout.on("data", (c) => {
      output += c;
      const m = /brevalon test host: http:\/\/(127\.0\.0\.1:\d+)\/\?token=([0-9a-f]+)/.exec(output);
      if (m) {
        clearTimeout(timer);
        ok({ child, host: new TestHost(`ws://${m[1]}/bridge?token=${m[2]}`, () => ended), bridgeJs: `http://${m[1]}/bridge.js?token=${m[2]}` });
      }
    });
    // Kept for the error text if it ends early.
    let errors = "";
    child.stderr.on("data", (c) => {
      errors = (errors + c).slice(-4000);
    });
    let ended = null;
    child.on("exit", (code, signal) => {
      ended = `exit ${signal ?? code}; its last output:\n${output.slice(-2000)}${errors}`;
    });
  });
}

async function issueToken(backendUrl) {
  const session = `bench-${Math.random().toString(16).slice(2)}`;
  const form = new URLSearchParams({ username: "devstreamer", desktop: "true", session_id: session });
  await fetch(`${backendUrl}/api/twitch/auth/confirm`, { method: "POST", body: form });
  const poll = await (await fetch(`${backendUrl}/api/twitch/token-poll?session_id=${session}`)).json();
  return poll.token;
}

async function waitForRequest(store, path, since, timeoutMs = 60_000) {
  const end = performance.now() + timeoutMs;
  while (performance.now() < end) {
    if (store.requests.slice(since).some((r) => r.path === path)) return true;
    await sleep(50);
  }
  throw new Error(`no request for ${path} within ${timeoutMs} ms`);
}

async function measureIdle(pid) {
  await sleep(5000);
  const memory = groupMemoryKiB(processTree(pid)) / 1024;
  if (process.env.BENCH_THREADS) printMemory(processTree(pid));
  const t = performance.now();
  const cpu0 = treeCpu(pid);
  const wakes0 = process.env.BENCH_THREADS ? treeWakeups(pid) : null;
  // BENCH_STRACE=file: every system call of the group's processes in the window, per thread.
  const tracers = process.env.BENCH_STRACE
    ? processTree(pid).map((p) => spawn("strace", ["-f", "-tt", "-o", `${process.env.BENCH_STRACE}.${p}`, "-p", String(p)], { stdio: "ignore" }))
    : [];
  // BENCH_PERF=file: a CPU profile of the group's processes in the window (`perf report -i file.<pid>`).
  if (process.env.BENCH_PERF) {
    tracers.push(spawn("perf", ["record", "-F", "20000", "-o", `${process.env.BENCH_PERF}.${pid}`, "-p", processTree(pid).join(",")], { stdio: "ignore" }));
  }
  // BENCH_IDLE_S: a longer window for the per-thread lists (the figures use 10 s).
  const end = t + 1000 * Number(process.env.BENCH_IDLE_S ?? 10);
  if (process.env.BENCH_TIMELINE) await printTimeline(pid, t, end);
  await sleepUntil(end);
  const cpu1 = treeCpu(pid);
  for (const t of tracers) t.kill("SIGINT");
  const seconds = (performance.now() - t) / 1000;
  const idle = coresBetween(cpu0, cpu1, seconds);
  if (wakes0) printThreads(cpu0, cpu1, wakes0, treeWakeups(pid), seconds);
  return { memory, idle };
}

/**
 * BENCH_TIMELINE=1: when in the window each thread ran: every 250 ms, the
 * milliseconds of CPU each thread of the group used since the last line.
 */
async function printTimeline(pid, start, end) {
  const comm = (path) => {
    try {
      return readFileSync(path, "utf8").trim();
    } catch {
      return "?";
    }
  };
  let before = treeCpu(pid);
  while (performance.now() + 250 < end) {
    await sleep(250);
    const now = treeCpu(pid);
    const used = [];
    for (const [id, ns] of now) {
      const ms = (ns - (before.get(id) ?? 0)) / 1e6;
      if (ms < 0.05) continue;
      const [p, task] = id.split("/");
      used.push(`${comm(`/proc/${p}/comm`)}[${p}]/${comm(`/proc/${p}/task/${task}/comm`)}[${task}] ${ms.toFixed(2)}`);
    }
    if (used.length) process.stderr.write(`  ${((performance.now() - start) / 1000).toFixed(2).padStart(6)} s: ${used.join(", ")}\n`);
    before = now;
  }
}

/** BENCH_THREADS=1: each process's private memory by kind of mapping, largest first. */
function printMemory(pids) {
  for (const pid of pids) {
    let smaps;
    try {
      smaps = readFileSync(`/proc/${pid}/smaps`, "utf8");
    } catch {
      continue;
    }
    const kinds = new Map();
    let kind = "";
    let total = 0;
    for (const line of smaps.split("\n")) {
      const m = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (m) {
        const path = m[1].trim();
        kind = path === "" ? "anonymous" : path.startsWith("/") ? (path.includes(".so") ? "libraries" : path) : path;
        continue;
      }
      const p = /^Private_(?:Clean|Dirty):\s+(\d+)/.exec(line);
      if (p) {
        kinds.set(kind, (kinds.get(kind) ?? 0) + Number(p[1]));
        total += Number(p[1]);
      }
    }
    const top = [...kinds].sort((a, b) => b[1] - a[1]).slice(0, 6);
    let comm = "?";
    try {
      comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    } catch {
      // gone
    }
    let started = "";
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      started = ` started at tick ${stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]}`;
    } catch {
      // gone
    }
    process.stderr.write(`  ${comm}[${pid}]${started} private ${Math.round(total / 1024)} MiB: ${top.map(([k, v]) => `${k} ${(v / 1024).toFixed(1)}`).join(", ")}\n`);
  }
}

/**
 * BENCH_THREADS=1: which threads the idle CPU went to, and how often each ran
 * (process name / thread name, what it waits in now).
 */
function printThreads(before, after, wakesBefore, wakesAfter, seconds) {
  const name = (path) => {
    try {
      return readFileSync(path, "utf8").trim();
    } catch {
      return "?";
    }
  };
  const rows = [];
  for (const [id, t] of after) {
    const cores = (t - (before.get(id) ?? 0)) / 1e9 / seconds;
    const runs = (wakesAfter.get(id) ?? 0) - (wakesBefore.get(id) ?? 0);
    if (cores < 0.00005 && runs === 0) continue;
    const [p, task] = id.split("/");
    const wchan = name(`/proc/${p}/task/${task}/wchan`);
    rows.push(
      `    ${cores.toFixed(4)} ${String(runs).padStart(5)} runs  ${name(`/proc/${p}/comm`)}[${p}] / ${name(`/proc/${p}/task/${task}/comm`)}[${task}] ${wchan}`,
    );
  }
  process.stderr.write(`${rows.sort().reverse().join("\n")}\n`);
}

/** A signed-in store: the development program keeps the token natively. */
async function signedInHome(tag, backend, display) {
  const { home, env } = freshHome(tag);
  env.DISPLAY = display;
  const token = await issueToken(backend.url);
  const first = await startDevProgram(env);
  await first.host.request({ cmd: "store_token", args: { token } });
  first.host.close();
  await killTree(first.child.pid);
  return { home, env };
}

/**
 * Serves the web build to Chromium as the shell serves it to the program, with
 * the test host's bridge script first, so the page talks to a helper program
 * (on a display of its own) as it talks to the shell inside the program.
 */
async function startBridgedWebServer(bridgeUrl) {
  const bridgeJs = await (await fetch(bridgeUrl)).text();
  const dist = join(root, "build/dev/web-dist");
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json", ".png": "image/png" };
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    if (path === "/__bridge.js") {
      res.writeHead(200, { "Content-Type": "text/javascript" });
      return res.end(bridgeJs);
    }
    let file = normalize(join(dist, path === "/" ? "index.html" : path));
    if (!file.startsWith(dist) || !existsSync(file) || !extname(file)) file = join(dist, "index.html");
    let body = readFileSync(file);
    if (file.endsWith("index.html")) body = Buffer.from(body.toString("utf8").replace("<head>", '<head><script src="/__bridge.js"></script>'));
    res.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" });
    res.end(body);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((ok) => server.close(ok)) };
}

async function signedInRound(kind, display, backend, web) {
  const since = backend.store.requests.length;
  let pid;
  let result;
  let home;
  if (kind === "program") {
    const signedIn = await signedInHome("program", backend, display);
    home = signedIn.home;
    const from = backend.store.requests.length;
    const run = await startDevProgram(signedIn.env);
    spawned.add(run.child.pid);
    pid = run.child.pid;
    for (let i = 0; i < 600; i++) {
      const w = await run.host.request({ windows: true });
      if (w.ok?.some((x) => x.label === "main" && x.visible)) break;
      await sleep(100);
    }
    // As a click on "Projects" would.
    await run.host.request({ eval: "location.hash = '#/projects'; return true;", window: "main" });
    await waitForRequest(backend.store, "/api/projects", Math.max(from, since));
    if (process.env.BENCH_THREADS) process.stderr.write(`  windows: ${JSON.stringify((await run.host.request({ windows: true })).ok)}\n`);
    result = await measureIdle(pid);
    if (process.env.BENCH_THREADS) process.stderr.write(`  windows after: ${JSON.stringify((await run.host.request({ windows: true })).ok.map((w) => [w.label, w.visible]))}\n`);
    run.host.close();
  } else {
    ({ home } = freshHome(kind));
    const child = spawn(
      "chromium",
      [`--app=${web.url}/#/projects`, `--user-data-dir=${join(home, "chromium")}`, "--window-size=1400,900", ...CHROMIUM_FLAGS],
      { env: { ...process.env, DISPLAY: display, HOME: home }, stdio: "ignore" },
    );
    spawned.add(child.pid);
    pid = child.pid;
    await waitForRequest(backend.store, "/api/projects", since);
    result = await measureIdle(pid);
  }
  await killTree(pid);
  rmSync(home, { recursive: true, force: true });
  return result;
}

async function signedInPhase(rounds) {
  if (!existsSync(devBinary)) throw new Error(`${devBinary} is missing`);
  const { startDevBackend } = await import("../../devbackend/server.mjs");
  const backend = await startDevBackend({ port: 8443, quiet: true, releasesDir: mkdtempSync(join(tmpdir(), "brevalon-bench-rel-")) });
  const x = await startXvfb();
  const helperX = await startXvfb();
  let helper;
  let web;
  const rows = {
    memory: { name: "memory signed in, projects page (distinct pages)", format: mib, program: [], chromium: [], target: "≤ 0.75" },
    idle: { name: "CPU idle on the projects page, 10 s (cores)", format: cores, program: [], chromium: [], target: "≤ 0.5" },
  };
  try {
    // The helper that answers the Chromium page's commands. It runs only beside
    // Chromium: the program binds its local server on a fixed port, and with the
    // helper holding it the measured program ran without its server.
    const helperHome = await signedInHome("helper", backend, helperX.display);
    for (let i = 0; i < rounds; i++) {
      for (const kind of i % 2 ? ["chromium", "program"] : ["program", "chromium"]) {
        if (kind === "chromium") {
          helper = await startDevProgram(helperHome.env);
          spawned.add(helper.child.pid);
          web = await startBridgedWebServer(helper.bridgeJs);
          await sleep(3000);  // its own start-up done before Chromium's
        }
        const r = await signedInRound(kind, x.display, backend, web);
        if (kind === "chromium") {
          await killTree(helper.child.pid);
          helper = undefined;
          await web.close();
          web = undefined;
        }
        rows.memory[kind].push(r.memory);
        rows.idle[kind].push(r.idle);
        process.stderr.write(`signed-in round ${i + 1} ${kind}: ${JSON.stringify(r)}\n`);
      }
    }
  } finally {
    if (helper) await killTree(helper.child.pid);
    await web?.close();
    x.stop();
    helperX.stop();
    await backend.close();
  }
  printTable(
    "Signed in on the projects page: development build beside chromium --app on the same interface (its commands answered by a helper program)",
    Object.values(rows),
    rounds,
  );
}

// ---------------------------------------------------------------------------

const phase = process.argv[2] ?? "all";
const rounds = Number(process.argv[3] ?? 5);
console.log(`machine: ${execFileSync("nproc").toString().trim()} CPUs, load ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
if (phase === "splash" || phase === "all") await splashPhase(rounds);
if (phase === "signed-in" || phase === "all") await signedInPhase(rounds);
