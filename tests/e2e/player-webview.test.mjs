// The audio player in the program's own web view (WebKitGTK, played through GStreamer),
// with real clicks, while asset files come over a slow link: what sounds is always the
// track the player shows. The development backend serves the chosen tones' files at a
// few KB/s until the test lets them through (POST /__test/file-link).
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startHarness } from "./support/harness.mjs";
import { nativeWindow, until } from "./support/nativeWindow.mjs";
import { reopenApp, signInWithApi } from "./support/page.mjs";

let h;
let app;
let win;

before(async () => {
  h = await startHarness();
  app = await reopenApp(h);
  // The login reaches the native store; the native window's page takes it from there.
  await signInWithApi(app, h);
  win = nativeWindow(app, h);
  // The one reload of the window's page; each test then goes to its page through the
  // sidebar, which fetches the asset list with the test's new tones afresh.
  await win.open("#/projects", 'a[href="#/player"]');
});
after(async () => {
  await app?.context.close();
  await h?.stop();
});

// Slow enough that a 20 s tone (320 KB) is still on its way whenever the test looks.
const SLOW = 3000;
const tones = (names, playlist) => h.control("POST", "/tones", { names, seconds: 20, ...(playlist ? { playlist } : {}) });
const slowLink = (ids) => h.control("POST", "/file-link", { ids, bytesPerSecond: SLOW });
const fullSpeed = (ids) => h.control("POST", "/file-link", { ids });

const card = (id) => `[data-testid="audio-card"][data-asset-id="${id}"] [data-testid="entry-play"]`;
const row = (id) => `[data-testid="asset-row"][data-asset-id="${id}"]`;

/** What sounds, and what the bar shows. */
const state = () =>
  win.evalPage(`const a = document.querySelector("audio");
    const play = document.querySelector('[data-testid="player-play"]');
    return { paused: a.paused, time: a.currentTime, src: a.getAttribute("src"), ready: a.readyState >= 2,
      title: document.querySelector('[data-testid="player-title"]').textContent,
      label: play.getAttribute("aria-label"), loading: !!document.querySelector('[data-testid="player-loading"]') };`);

/** Waits until `check` holds for the player's state; the state it held for. */
async function untilState(check, what, timeout = 20_000) {
  let last;
  return until(
    async () => {
      last = await state();
      return check(last) && last;
    },
    what,
    timeout,
  ).catch((e) => {
    throw new Error(`${e.message}; the player showed ${JSON.stringify(last)}`);
  });
}

/** A real click on the element `selector` (holding `text`), once it is there (brought into view first). */
async function click(selector, text) {
  await until(() => win.evalPage(`return !!document.querySelector(${JSON.stringify(selector)});`), `${selector} in the page`);
  await win.evalPage(`document.querySelector(${JSON.stringify(selector)}).scrollIntoView({ block: "center" }); return true;`);
  await win.click(await until(() => win.centreOf(selector, text).catch(() => null), `${selector}${text ? ` "${text}"` : ""} in the page`));
}

/** To a page of the sidebar by clicking it (by way of the projects, so the page mounts anew), until `ready` shows. */
async function go(path, ready) {
  await click('a[href="#/projects"]');
  await until(() => win.evalPage(`return location.hash === "#/projects";`), "the projects page");
  await click(`a[href="#${path}"]`);
  await until(() => win.evalPage(`return !!document.querySelector(${JSON.stringify(ready)});`), `${ready} on ${path}`, 30_000);
}

/** Watches the player for `ms`: every look must pass `check` (a message when not, else null). */
async function holds(ms, check) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const s = await state();
    const wrong = check(s);
    if (wrong) return `${wrong}: ${JSON.stringify(s)}`;
    await new Promise((r) => setTimeout(r, 200));
  }
  return null;
}

const sounding = (title) => (s) => s.title === title && !s.paused && s.ready && s.time > 0.2;
/** Whether the track that played from `old` (a state) sounds. */
const sounds = (old) => (s) => s.src === old.src && !s.paused;

describe("the player in the program's own web view, over a slow link", { timeout: 300_000 }, () => {
  it("choosing another track silences the old one at once, and the bar says the new one loads until it plays", async () => {
    const { ids } = await tones(["Link A.wav", "Link B.wav"]);
    const [a, b] = ids;
    await slowLink([b]);
    await go("/player", card(b));
    await click(card(a));
    const first = await untilState(sounding("Link A.wav"), "Link A plays");

    await click(card(b));
    await untilState((s) => s.title === "Link B.wav" && s.loading && !sounds(first)(s), "Link B named and loading, Link A silent", 10_000);
    assert.equal(await holds(3000, (s) => (sounds(first)(s) ? "Link A sounds under Link B's title" : null)), null);

    await fullSpeed([b]);
    const second = await untilState((s) => sounding("Link B.wav")(s) && s.src !== first.src && !s.loading, "Link B plays from its own file", 30_000);
    assert.ok(second.time < 5, `Link B starts from its beginning (at ${second.time} s)`);
    // Its download through the fetch bridge lasted the whole slow transfer: the copy in memory plays.
    assert.match(second.src, /^blob:/);
  });

  it("a second press on the chosen card while its file loads keeps it from starting and never resumes the old track", async () => {
    const { ids } = await tones(["Press C.wav", "Press D.wav"]);
    const [c, d] = ids;
    await slowLink([d]);
    await go("/player", card(d));
    await click(card(c));
    await untilState(sounding("Press C.wav"), "Press C plays");
    await click('[data-testid="player-play"]');
    const paused = await untilState((s) => s.paused && s.label === "Play", "Press C paused");

    const at = await win.centreOf(card(d));
    await win.click(at);
    await new Promise((r) => setTimeout(r, 350));
    await win.click(at);
    await untilState((s) => s.title === "Press D.wav" && s.label === "Play" && s.loading, "Press D named, loading, to stay paused", 10_000);
    // Neither Press C (resumed) nor Press D (started) may sound.
    assert.equal(await holds(2500, (s) => (!s.paused ? "a track sounds" : null)), null);

    await fullSpeed([d]);
    const loaded = await untilState((s) => s.title === "Press D.wav" && !s.loading && s.ready && s.src !== paused.src, "Press D's file in", 30_000);
    assert.ok(loaded.paused && loaded.time < 0.5, `Press D waits at its start: ${JSON.stringify(loaded)}`);
    assert.equal(await holds(1500, (s) => (!s.paused ? "Press D started by itself" : null)), null);
  });

  it("on the assets page, a press while the file loads shows it loads, and a second one keeps it from starting", async () => {
    const { ids } = await tones(["Row E.wav", "Row F.wav"]);
    const [e, f] = ids;
    await slowLink([f]);
    await go("/assets", row(f));
    const play = (id) => `${row(id)} [data-testid="asset-play"]`;
    await click(play(e));
    await untilState(sounding("Row E.wav"), "Row E plays");
    await click(play(e));
    const paused = await untilState((s) => s.paused && s.label === "Play", "Row E paused");

    const at = await win.centreOf(play(f));
    await win.click(at);
    await until(() => win.evalPage(`return document.querySelector(${JSON.stringify(play(f))}).getAttribute("aria-busy") === "true";`), "Row F's button shows that it loads", 10_000);
    await new Promise((r) => setTimeout(r, 350));
    await win.click(at);
    await untilState((s) => s.title === "Row F.wav" && s.label === "Play" && s.loading, "Row F named, loading, to stay paused", 10_000);
    assert.equal(await holds(2500, (s) => (!s.paused ? "a track sounds" : null)), null);

    await fullSpeed([f]);
    const loaded = await untilState((s) => s.title === "Row F.wav" && !s.loading && s.ready && s.src !== paused.src, "Row F's file in", 30_000);
    assert.ok(loaded.paused, `Row F waits: ${JSON.stringify(loaded)}`);
    assert.equal(await holds(1500, (s) => (!s.paused ? "Row F started by itself" : null)), null);
  });

  it("deleting the playing asset stops it at once and takes it out of the queue and the saved session", async () => {
    const { ids, playlistId } = await tones(["Gone G.wav", "Gone H.wav"], "Gone List");
    const [g, hh] = ids;
    await slowLink([hh]);
    await go("/player", card(g));
    await click('[data-testid="playlist-entry"]', "Gone List");
    await until(() => win.evalPage(`return !!document.querySelector('[data-testid="play-all"]');`), "the playlist opens");
    await click('[data-testid="play-all"]');
    await untilState(sounding("Gone G.wav"), "Gone G plays from the playlist");
    assert.ok(playlistId);

    // To the assets page the way a user goes: playback goes on.
    await click('a[href="#/assets"]');
    await until(() => win.evalPage(`return !!document.querySelector(${JSON.stringify(row(g))});`), "the assets page");
    await untilState(sounding("Gone G.wav"), "Gone G still plays on the assets page");
    await click(`${row(g)} [data-testid="asset-menu"]`);
    await click('[role="menuitem"]', "Delete");

    await untilState((s) => (s.paused || !s.src) && s.title === "No Track selected" && s.label === "Play", "Gone G silent, the bar empty", 10_000);
    const session = await until(async () => {
      const stored = await win.evalPage(`return await window.__BREVALON__.invoke("load_audio_session");`);
      return stored && !stored.queue.includes(g) && stored;
    }, "the saved session without Gone G", 10_000);
    assert.equal(session.playing_id, null);
    assert.deepEqual(session.queue, [hh]);
    assert.equal(await holds(2000, (s) => (!s.paused && s.src ? "something sounds after the delete" : null)), null);
    await fullSpeed([hh]);
  });
});
