// Starts what the browser tests need: the development backend, a static server for the
// built web interface (with the page security policy the shell applies), the real native
// program under Xvfb with its bridge test host, and Debian's Chromium.
import { spawn } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { chromium } from "playwright-core";
import { startDevBackend } from "../../../devbackend/server.mjs";
import { buildDir, compiledBackend, program, programEnv } from "../../support/program_env.mjs";

const webDist = join(buildDir, "web-dist");

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json", ".png": "image/png" };

const sha256 = (text) => `'sha256-${createHash("sha256").update(text).digest("base64")}'`;

/** Serves the web build as the shell does: a fresh style nonce and script hashes per page. */
function startStaticServer(backendUrl, extraConnect) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    let file = normalize(join(webDist, path === "/" ? "index.html" : path));
    if (!file.startsWith(webDist) || !existsSync(file) || !extname(file)) file = join(webDist, "index.html");
    let body = readFileSync(file);
    const headers = { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream", "Cache-Control": "no-store" };
    if (file.endsWith(".html")) {
      const nonce = String(randomBytes(8).readBigUInt64BE());
      let html = body.toString("utf8").replaceAll("__BREVALON_STYLE_NONCE__", nonce);
      const inline = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => sha256(m[1]));
      const backend = new URL(backendUrl);
      headers["Content-Security-Policy"] = [
        "default-src 'self'",
        `script-src 'self' ${inline.join(" ")}`,
        `style-src 'self' 'nonce-${nonce}'`,
        "font-src 'self' data:",
        "img-src 'self' data: blob: https: http:",
        "media-src 'self' data: blob: https: http:",
        `connect-src 'self' ${backend.origin} wss://${backend.host} ${extraConnect}`,
        "frame-src 'self' https: http:",
      ].join("; ");
      body = Buffer.from(html);
    }
    res.writeHead(200, headers);
    res.end(body);
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

// Stands in for the system browser: the native opener finds it first on PATH and
// it only writes down the address it was given (the last argument).
const FAKE_LAUNCHER = `#!/bin/sh
for last; do :; done
printf '%s\\n' "$last" >> "$BREVALON_E2E_OPENED"
`;

function fakeLaunchers(tmp) {
  const bin = join(tmp, "bin");
  mkdirSync(bin);
  for (const name of ["gio", "xdg-open"]) {
    writeFileSync(join(bin, name), FAKE_LAUNCHER);
    chmodSync(join(bin, name), 0o755);
  }
  return { bin, record: join(tmp, "opened.txt") };
}

/** The native program under Xvfb with throw-away XDG dirs; resolves with its test host. */
function startNative(tmp, launchers, port) {
  const env = programEnv(tmp, {
    PATH: `${launchers.bin}:${process.env.PATH}`,
    BREVALON_E2E_OPENED: launchers.record,
    ...(port ? { BREVALON_TEST_HOST_PORT: port } : {}),
  });
  // The shell in between names the display, so tests can drive the program's own window.
  const announce = 'echo "brevalon e2e display: $DISPLAY $XAUTHORITY"; exec "$@"';
  const child = spawn("xvfb-run", ["-a", "-s", "-screen 0 1600x1000x24", "sh", "-c", announce, "sh", program], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  let output = "";
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`no test host line within 60 s; output:\n${output}`)), 60_000);
    const onData = (chunk) => {
      output += chunk;
      const m = /brevalon test host: (http:\/\/127\.0\.0\.1:(\d+))\/\?token=([0-9a-f]+)/.exec(output);
      const x = /brevalon e2e display: (\S+) (\S*)/.exec(output);
      if (m && x) {
        clearTimeout(timer);
        ok({ child, base: m[1], port: m[2], token: m[3], x11: { DISPLAY: x[1], XAUTHORITY: x[2] }, output: () => output });
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", (c) => (output += c));
    child.on("exit", (code) => fail(new Error(`native program ended (${code}) before its test host came up:\n${output}`)));
  });
}

export async function startHarness() {
  for (const need of [program, join(webDist, "index.html")]) {
    if (!existsSync(need)) throw new Error(`${need} is missing: run ./scripts/build.sh dev first`);
  }
  const { url: backendUrl, port } = compiledBackend();
  const tmp = mkdtempSync(join(tmpdir(), "brevalon-e2e-"));
  const stops = [];
  const stopAll = async () => {
    for (const stop of stops.reverse()) await stop().catch(() => undefined);
    rmSync(tmp, { recursive: true, force: true });
  };
  try {
    // An empty release folder: the update tests sign their own releases into it.
    const releasesDir = join(tmp, "releases");
    mkdirSync(releasesDir);
    // The dev build's fetch scope and health check name this port, so the backend must sit there.
    const backend = await startDevBackend({ port, testControl: true, quiet: true, releasesDir }).catch((e) => {
      throw new Error(`cannot start the development backend on ${backendUrl} (${e.code ?? e.message}); is another one running?`);
    });
    stops.push(() => backend.close());

    const launchers = fakeLaunchers(tmp);
    let native = await startNative(tmp, launchers);
    const stopNative = async () => {
      try {
        process.kill(-native.child.pid, "SIGTERM");
      } catch {
        return;
      }
      await new Promise((r) => (native.child.exitCode !== null ? r() : native.child.once("exit", r)));
    };
    stops.push(stopNative);
    const fetchBridgeJs = async () => {
      const bridgeRes = await fetch(`${native.base}/bridge.js?token=${native.token}`);
      if (!bridgeRes.ok) throw new Error(`bridge.js: HTTP ${bridgeRes.status}`);
      // Rename the shell global so the test can stand in for the system browser (see page.mjs).
      return (await bridgeRes.text()).replaceAll("__BREVALON__", "__BREVALON_NATIVE__");
    };

    const web = await startStaticServer(backendUrl, `ws://127.0.0.1:${native.port}`);
    stops.push(() => new Promise((r) => web.close(() => r())));

    const browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      args: [
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    });
    stops.push(() => browser.close());

    const harness = {
      backendUrl,
      appUrl: `http://127.0.0.1:${web.address().port}/`,
      bridgeJs: await fetchBridgeJs(),
      browser,
      nativeOutput: () => native.output(),
      releasesDir,
      /** The bridge test host, for what the page's bridge does not offer (eval in a native window). */
      testHost: { base: native.base, token: native.token },
      /** The X display of the native program (DISPLAY, XAUTHORITY), for real input in its own window. */
      x11: () => native.x11,
      /**
       * Ends the native program and starts it again with the same home and test host port.
       * Pages opened before keep a bridge to the old program: open new ones for the bridge.
       */
      async restartNative() {
        await stopNative();
        native = await startNative(tmp, launchers, native.port);
        harness.testHost.token = native.token;
        harness.bridgeJs = await fetchBridgeJs();
      },
      /** Addresses the native side has handed to the system browser so far. */
      openedUrls: () => (existsSync(launchers.record) ? readFileSync(launchers.record, "utf8").split("\n").filter(Boolean) : []),
      /** Calls the backend's test controls. */
      async control(method, path, body) {
        const res = await fetch(`${backendUrl}/__test${path}`, {
          method,
          headers: body ? { "Content-Type": "application/json" } : {},
          body: body ? JSON.stringify(body) : undefined,
        });
        if (!res.ok) throw new Error(`${method} /__test${path}: HTTP ${res.status}`);
        return res.json();
      },
      stop: stopAll,
    };
    return harness;
  } catch (e) {
    await stopAll();
    throw e;
  }
}
