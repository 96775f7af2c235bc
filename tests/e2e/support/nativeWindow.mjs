// The native program's own window (WebKitGTK), driven as a user would: the X pointer and
// keyboard through xdotool on the program's display, and the page read through the
// bridge test host.
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";
import { evalInNativeWindow } from "./page.mjs";

const run = promisify(execFile);

/**
 * Polls `check` (async, truthy when done) until it holds; fails naming `what` after the
 * deadline, also when a check never answers (a page held by a dialog of the web view).
 */
export async function until(check, what, timeout = 20_000) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    let timer;
    const late = new Promise((_, fail) => (timer = setTimeout(() => fail(new Error("no answer")), Math.max(1, end - Date.now()))));
    last = await Promise.race([check(), late])
      .catch((e) => e)
      .finally(() => clearTimeout(timer));
    if (last && !(last instanceof Error)) return last;
    await new Promise((r) => setTimeout(r, 150));
  }
  throw new Error(`${what}: not within ${timeout} ms${last instanceof Error ? ` (${last.message})` : ""}`);
}

export function nativeWindow(app, h) {
  const env = () => ({ ...process.env, ...h.x11() });
  const xdo = async (...args) => (await run("xdotool", args.map(String), { env: env() })).stdout;
  const evalPage = (body) => evalInNativeWindow(app, h, body);

  /** The main window's X id: the program's visible "Brevalon" window at least 800 px wide. */
  async function windowId() {
    const ids = (await xdo("search", "--onlyvisible", "--name", "^Brevalon$").catch(() => "")).split("\n").filter(Boolean);
    for (const id of ids) {
      const geometry = await xdo("getwindowgeometry", "--shell", id).catch(() => "");
      if (Number(/WIDTH=(\d+)/.exec(geometry)?.[1] ?? 0) >= 800) return id;
    }
    return null;
  }

  /** The centre of the first element matching `selector` (and holding `text`, when given) in the page, in page pixels. */
  async function centreOf(selector, text) {
    const r = await evalPage(`const el = [...document.querySelectorAll(${JSON.stringify(selector)})]
        .find((e) => ${JSON.stringify(text ?? "")} === "" || e.textContent.includes(${JSON.stringify(text ?? "")}));
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
    if (!r) throw new Error(`nothing in the page matches ${selector}${text ? ` with "${text}"` : ""}`);
    return r;
  }

  const win = {
    xdo,
    evalPage,
    windowId,
    /** Loads the window's page afresh at `hash` (it takes the native store's login) and waits for `ready`. */
    async open(hash, ready) {
      // Not through the router first: the page that goes would still open what it shows.
      await evalPage(`history.replaceState(null, "", ${JSON.stringify(hash)}); location.reload(); return true;`);
      await until(() => evalPage(`return document.querySelector(${JSON.stringify(ready)}) !== null;`), `${ready} in the window`, 30_000).catch(async (e) => {
        const shown = await evalPage("return location.href + ': ' + document.body.innerText.slice(0, 300);").catch((f) => f.message);
        throw new Error(`${e.message}; the window shows ${shown}`);
      });
    },
    centreOf,
    /**
     * Presses the left button at `from`, moves in steps to `to` and releases, in window pixels;
     * resolves once the page has taken the release. A busy web process takes the pointer
     * events later than xdotool sends them, and a script run in the page meanwhile would
     * see the drag half done.
     */
    async drag(from, to, steps = 10) {
      const id = await windowId();
      const released = await evalPage(`if (window.__e2eReleases === undefined) {
          window.__e2eReleases = 0;
          addEventListener("mouseup", () => window.__e2eReleases++, true);
        }
        return window.__e2eReleases;`);
      const moves = [];
      for (let i = 1; i <= steps; i++) {
        const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
        const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
        moves.push("mousemove", "--window", id, x, y, "sleep", 0.03);
      }
      await xdo("mousemove", "--window", id, from.x, from.y, "sleep", 0.1, "mousedown", 1, "sleep", 0.05, ...moves, "mouseup", 1);
      await until(() => evalPage(`return window.__e2eReleases > ${released};`), "the page took the drag's release");
    },
    /**
     * Starts watching the page for `text` (a toast that goes after 4 s); the returned wait
     * resolves once the text has shown at any moment since, however slowly the page answers.
     */
    async watchFor(text) {
      const key = JSON.stringify(text);
      await evalPage(`const seen = (window.__e2eSeen ??= {});
        seen[${key}] = false;
        const look = () => (seen[${key}] ||= document.body.textContent.includes(${key}));
        new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
        look();
        return true;`);
      return (what, timeout) => until(() => evalPage(`return window.__e2eSeen?.[${key}] === true;`), what, timeout);
    },
    /** Presses the left button at `point` and keeps it down. */
    async press(point) {
      const id = await windowId();
      await xdo("mousemove", "--window", id, point.x, point.y, "sleep", 0.1, "mousedown", 1);
    },
    /** Moves the pointer in steps from `from` to `to` (the button as it is). */
    async glide(from, to, steps = 5) {
      const id = await windowId();
      const moves = [];
      for (let i = 1; i <= steps; i++) {
        moves.push("mousemove", "--window", id, Math.round(from.x + ((to.x - from.x) * i) / steps), Math.round(from.y + ((to.y - from.y) * i) / steps), "sleep", 0.03);
      }
      await xdo(...moves);
    },
    async release() {
      await xdo("mouseup", 1);
    },
    /**
     * A key chord to the window under the pointer, with no window manager needed. The held
     * mouse button stays held (xdotool's --clearmodifiers would release it).
     */
    async chord(keys) {
      await xdo("key", keys);
    },
    async click(point, repeat = 1) {
      const id = await windowId();
      await xdo("mousemove", "--window", id, point.x, point.y, "sleep", 0.1, "click", "--repeat", repeat, "--delay", 80, 1);
    },
    /** A key chord sent to the window (after making it the active one, which needs a window manager). */
    async key(...keys) {
      const id = await windowId();
      await xdo("windowactivate", "--sync", id, "key", "--clearmodifiers", ...keys);
    },
    async type(text) {
      await xdo("type", "--delay", 40, text);
    },
    /** Starts a window manager on the program's display; resolves with its stop function. */
    async startWindowManager() {
      const wm = spawn("openbox", ["--sm-disable"], { env: env(), stdio: "ignore" });
      const stop = () => {
        if (wm.exitCode === null && wm.signalCode === null) wm.kill("SIGTERM");
      };
      try {
        await until(async () => /window id/.test((await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env: env() })).stdout), "the window manager runs");
      } catch (e) {
        stop();
        throw e;
      }
      return stop;
    },
  };
  return win;
}
