// Browser end-to-end tests: the built web interface in Chromium, its shell global wired
// to the real native program through the bridge test host, against the development backend.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { toneWav } from "../../devbackend/store.mjs";
import { startHarness } from "./support/harness.mjs";
import { nativeWindow, until } from "./support/nativeWindow.mjs";
import { evalInNativeWindow, loginThroughPoll, nativeWindows, reopenApp, signInNativeWindow, signInWithApi, signOut } from "./support/page.mjs";

let h;
let app;

before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});
beforeEach(async () => {
  app = await reopenApp(h, app);
  await signOut(app, h);
});

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe("Brevalon web interface", { timeout: 120_000 }, () => {
  it("starts on the login screen, logs in through the system browser and the poll, lands on the projects", async () => {
    const { page } = app;
    await page.goto(h.appUrl);
    await page.waitForURL(/#\/login$/);
    await page.getByText("Connect your Twitch account to get started.").waitFor();
    // the desktop debug panel: no token yet
    await page.getByText("localStorage token: null").waitFor();

    const url = await loginThroughPoll(app, h);
    const opened = new URL(url);
    assert.equal(opened.origin + opened.pathname, `${h.backendUrl}/api/twitch/auth`);
    assert.equal(opened.searchParams.get("desktop"), "true");
    const sessionId = opened.searchParams.get("session_id");
    assert.match(sessionId, UUID);

    // The frame: sidebar with the active projects entry, header with the user.
    await page.locator('aside a[aria-current="page"][href="#/projects"]').waitFor();
    await page.getByTestId("user-menu").getByText("devstreamer", { exact: true }).waitFor();
    // The login keeps the language in use (the browser's English here) instead of falling back to German.
    await page.getByRole("heading", { name: "Projects" }).waitFor();

    const storage = await page.evaluate(() => ({ ...localStorage }));
    // the page's token copy stays out of the persisted storage: only the native store keeps it
    assert.equal(storage.token, undefined, "no token in local storage");
    const token = await page.evaluate(() => sessionStorage.getItem("token"));
    assert.ok(token, "token in the page's session copy");
    const user = JSON.parse(storage.user);
    assert.equal(user.twitchUsername, "devstreamer");
    assert.equal(user.email, "devstreamer@example.com");
    assert.equal(user.language, "en");
    const loginLog = storage.brevalon_debug_logs;
    assert.match(loginLog, new RegExp(`session_id=${sessionId.slice(0, 8)}\\.\\.\\.`));
    assert.ok(!loginLog.includes(sessionId), "the full session id is never logged");
    assert.ok(!loginLog.includes(token), "the token is never logged");

    const stored = await app.native("get_token");
    if ("ok" in stored) assert.equal(stored.ok, token, "the native store holds the same token");
    assert.deepEqual(app.problems, []);
  });

  it("covers the window while the backend is unhealthy and clears when it answers again", async () => {
    const { page } = app;
    await page.goto(h.appUrl);
    await page.waitForURL(/#\/login$/);
    const cover = page.getByTestId("connection-cover");
    await h.control("POST", "/health", { status: 503 });
    await cover.waitFor({ timeout: 15_000 });
    await page.getByText("Connection to server lost – trying to reconnect...").waitFor();
    await h.control("POST", "/health", { status: 200 });
    await cover.waitFor({ state: "detached", timeout: 15_000 });
    assert.deepEqual(app.problems, []);
  });

  it("logs out from the header's user menu", async () => {
    const { page } = app;
    await page.goto(h.appUrl);
    await page.waitForURL(/#\/login$/);
    await loginThroughPoll(app, h);
    assert.ok((await app.native("get_token")).ok, "the login is in the native store");

    await page.getByTestId("user-menu").click();
    await page.getByRole("menuitem", { name: "Logout" }).click();
    await page.getByText("Logged out successfully!").waitFor();
    await page.waitForURL(/#\/login$/);
    assert.deepEqual(await app.native("get_token"), { ok: null });
    assert.equal(await page.evaluate(() => sessionStorage.getItem("token")), null);
    // the token does not come back with the next route change
    await page.evaluate(() => (window.location.hash = "#/"));
    await page.waitForURL(/#\/login$/);
    const { active } = await h.control("GET", "/tokens");
    assert.equal(active, 0, "the backend session ended");
    assert.deepEqual(app.problems, []);
  });

  it("opens overlay previews from the real window in the system browser, also after an await", async () => {
    const { api } = await signInWithApi(app, h);
    const { project } = await api("POST", "/api/projects", { name: "Preview" });
    const ids = [];
    for (const name of ["Webcam", "Chat"]) {
      const { overlay } = await api("POST", `/api/overlays/project/${project.id}`, { name, data: { elements: [], groups: [] } });
      ids.push(overlay.id);
    }
    const viewer = (id) => `${h.backendUrl}/api/overlays/${id}/live`;

    // The program's own main window, signed in the same way, on the project page.
    const before = h.openedUrls().length;
    await signInNativeWindow(app, h, `#/projects/${project.id}`);
    // A script's click carries no user gesture, as a preview opened after an await does not.
    const clicked = await evalInNativeWindow(
      app,
      h,
      `for (let i = 0; i < 100; i++) {
         const eye = document.querySelector('[data-testid="overlay-preview"]');
         const all = document.querySelector('[data-testid="preview-all"]');
         if (eye && all) { eye.click(); all.click(); return true; }
         await new Promise((r) => setTimeout(r, 100));
       }
       return false;`,
    );
    assert.ok(clicked, "the project page shows its overlays");
    const deadline = Date.now() + 10_000;
    while (h.openedUrls().length < before + 3 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(h.openedUrls().slice(before), [viewer(ids[0]), viewer(ids[0]), viewer(ids[1])]);
    await evalInNativeWindow(app, h, `sessionStorage.removeItem("token"); location.hash = "#/login"; return true;`);
  });

  it("says that the login expired when the backend forgets the session, instead of empty screens", async () => {
    const { page } = app;
    await page.goto(h.appUrl);
    await page.waitForURL(/#\/login$/);
    await loginThroughPoll(app, h);
    await page.getByRole("heading", { name: "Projects" }).waitFor();

    await h.control("POST", "/reset"); // the backend forgets every session
    await page.evaluate(() => (window.location.hash = "#/templates"));
    await page.evaluate(() => (window.location.hash = "#/projects")); // the list is asked for again
    const dialog = page.getByRole("alertdialog", { name: "Login expired" });
    await dialog.waitFor({ timeout: 15_000 });
    // behind it the projects page shows the failure, not "no projects"
    await page.getByText("Could not load the data.").waitFor();
    assert.equal(await page.getByText("No projects yet").count(), 0);

    await dialog.getByRole("button", { name: "Log in again" }).click();
    await page.waitForURL(/#\/login$/);
    assert.deepEqual(await app.native("get_token"), { ok: null });
    assert.equal(await page.evaluate(() => sessionStorage.getItem("token")), null);
    assert.deepEqual(app.problems, []);
  });
});

describe("audio", { timeout: 180_000 }, () => {
  it("uploads, plays and downloads a file; playlists, favourites and genres; the desktop's web view plays it and restores the session after a reload and a restart", async () => {
    const { page } = app;
    await page.goto(h.appUrl);
    await loginThroughPoll(app, h);
    const wav = toneWav(30);

    // Upload: processed, then playable.
    await page.evaluate(() => (window.location.hash = "#/assets"));
    await page.getByTestId("upload-input").setInputFiles({ name: "Beep.wav", mimeType: "audio/wav", buffer: wav });
    await page.getByText("Asset uploaded successfully!").waitFor();
    const row = page.locator('[data-testid="asset-row"]', { hasText: "Beep.wav" });
    await row.getByTestId("asset-play").waitFor({ timeout: 20_000 });
    const id = await row.getAttribute("data-asset-id");

    // Playing it: the bar names it and its position moves.
    await row.getByTestId("asset-play").click();
    await page.getByTestId("player-title").getByText("Beep.wav").waitFor();
    await page.waitForFunction(() => document.querySelector("audio").currentTime > 0.5);
    assert.match(await page.getByTestId("player-time").getAttribute("aria-label"), /^0:0\d \/ 0:30$/);
    // As it plays, the seconds shown roll on and the bar's waveform opens its
    // played part; a click on the waveform seeks.
    const ones = () => page.getByTestId("player-time-ones").evaluate((c) => getComputedStyle(c).transform);
    const wave = page.getByTestId("player-bar").getByTestId("waveform");
    const opened = () =>
      wave.evaluate((w) => {
        const m = new DOMMatrix(getComputedStyle(w.querySelector('[data-testid="waveform-played"]')).transform);
        return (m.m41 + w.clientWidth) / w.clientWidth;
      });
    const [onesBefore, before] = [await ones(), await opened()];
    await page.waitForFunction(() => document.querySelector("audio").currentTime > 2.5);
    assert.notEqual(await ones(), onesBefore, "the seconds roll on");
    assert.ok((await opened()) > before, "the played part grows");
    const box = await wave.boundingBox();
    await wave.click({ position: { x: box.width * 0.75, y: box.height / 2 } });
    await page.waitForFunction(() => document.querySelector("audio").currentTime > 22);
    const seeked = await opened();
    assert.ok(seeked > 0.7 && seeked < 0.8, `the played part follows the seek (${seeked})`);
    // Back to the start: the rest of the test needs the track to play on.
    await wave.click({ position: { x: 1, y: box.height / 2 } });
    await page.waitForFunction(() => document.querySelector("audio").currentTime < 3);
    assert.ok((await opened()) < 0.1, "the played part follows the seek back");

    // The download is the file itself.
    await row.getByTestId("asset-menu").click();
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("menuitem", { name: /^(Download|Herunterladen)$/ }).click(),
    ]);
    assert.equal(download.suggestedFilename(), "Beep.wav");
    const chunks = [];
    for await (const c of await download.createReadStream()) chunks.push(c);
    assert.ok(Buffer.concat(chunks).equals(wav), "the downloaded bytes are the uploaded file");

    // Into the playlist, reordered, removed again.
    await page.evaluate(() => (window.location.hash = "#/player"));
    const card = page.locator(`[data-testid="audio-card"][data-asset-id="${id}"]`);
    await card.getByTestId("entry-playlist").click();
    await page.getByTestId("add-to-playlist-dialog").getByRole("button", { name: "Chill" }).click();
    await page.getByText("Added to playlist").waitFor();
    await page.getByTestId("playlist-entry").filter({ hasText: "Chill" }).click();
    const items = page.getByTestId("playlist-item");
    const names = async () => (await items.allTextContents()).map((t) => t.replace(/^\d+/, "").split(/Test|\s{2}/)[0].trim());
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="playlist-item"]').length === 2);
    assert.deepEqual(await names(), ["A440 Tone.wav", "Beep.wav"]);
    await items.first().hover();
    await items.first().getByTestId("item-down").click();
    await page.waitForFunction(() => document.querySelector('[data-testid="playlist-item"]')?.textContent.includes("Beep.wav"));
    const chill = (await h.control("GET", "/requests")).requests.filter((r) => r.path?.endsWith("/reorder"));
    assert.equal(chill.length, 1);
    await items.nth(0).hover();
    await items.nth(0).getByTestId("item-remove").click();
    await page.getByText("Removed from playlist").waitFor();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="playlist-item"]').length === 1);
    assert.deepEqual(await names(), ["A440 Tone.wav"]);

    // Favourites and the genre filter.
    await page.getByTestId("playlist-entry").first().waitFor();
    await page.locator('[data-testid="playlist-sidebar"] nav button').first().click();
    await card.getByTestId("entry-favorite").click();
    await card.locator('[data-testid="entry-favorite"][aria-pressed="true"]').waitFor();
    await page.getByTestId("favorites-filter").click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="audio-card"]').length === 1);
    await page.getByTestId("favorites-filter").click();
    await card.hover();
    await card.getByTestId("entry-menu").click();
    await page.getByRole("menuitem", { name: /^(Edit genre|Genre bearbeiten)$/ }).click();
    const field = page.getByTestId("genre-editor").getByRole("textbox");
    await field.fill("Synthwave");
    await field.press("Enter");
    await page.getByText("Genre updated").waitFor();
    await page.getByTestId("genre-filter").locator('option[value="Synthwave"]').waitFor({ state: "attached" });
    await page.getByTestId("genre-filter").selectOption("Synthwave");
    assert.deepEqual(await page.locator('[data-testid="audio-card"]').evaluateAll((e) => e.map((c) => c.dataset.assetId)), [id]);
    assert.deepEqual(app.problems, []);

    // The desktop's own web view (WebKitGTK with GStreamer): it plays the file, its
    // position moves, and a reload brings the session back, paused where it stood.
    // This page saves sessions to the same native store: it stops playing first.
    await clickCentre(page, '[data-testid="player-bar"] [data-testid="player-play"]');
    await page.waitForFunction(() => document.querySelector("audio").paused);
    await evalInNativeWindow(app, h, "location.hash = '#/assets'; location.reload(); return true;");
    const ready = `return !!document.querySelector('[data-asset-id="${id}"] [data-testid="asset-play"]');`;
    await until(() => evalInNativeWindow(app, h, ready), "the native assets page", 30_000);
    const started = Date.now();
    const win = nativeWindow(app, h);
    await win.click(await win.centreOf(`[data-asset-id="${id}"] [data-testid="asset-play"]`));
    const position = "const a = document.querySelector('audio'); return a && !a.paused ? a.currentTime : 0;";
    const first = await until(() => evalInNativeWindow(app, h, position), "native playback", 30_000);
    await until(async () => (await evalInNativeWindow(app, h, position)) > first + 0.5, "the native position moving", 10_000);
    const nativeOpened = `const w = document.querySelector('[data-testid="player-bar"] [data-testid="waveform"]');
      const m = new DOMMatrix(getComputedStyle(w.querySelector('[data-testid="waveform-played"]')).transform);
      return (m.m41 + w.clientWidth) / w.clientWidth;`;
    const shown = await evalInNativeWindow(app, h, nativeOpened);
    await until(async () => (await evalInNativeWindow(app, h, nativeOpened)) > shown, "the native waveform's played part growing", 10_000);
    const nativeOnes = `return getComputedStyle(document.querySelector('[data-testid="player-time-ones"]')).transform;`;
    const onesShown = await evalInNativeWindow(app, h, nativeOnes);
    await until(async () => (await evalInNativeWindow(app, h, nativeOnes)) !== onesShown, "the native seconds rolling on", 10_000);
    // The throttled save comes every 5 s while playing.
    const nativeSave = async () => {
      const s = (await app.native("load_audio_session")).ok;
      return s?.playing_id === id && s.is_playing_state && s.timestamp > started && s;
    };
    await until(nativeSave, "the native session save", 15_000);
    // The page before the reload is marked: until it is gone, it is still the playing one.
    // The track plays on until the page goes, and the page saves where it stood then:
    // that position is noted as the page goes, after the page's own save.
    await evalInNativeWindow(
      app,
      h,
      `window.__beforeReload = true;
       addEventListener("beforeunload", () => sessionStorage.setItem("e2eLeftAt", String(document.querySelector("audio").currentTime)));
       location.reload(); return true;`,
    );
    const restored = await until(
      () =>
        evalInNativeWindow(
          app,
          h,
          `const a = document.querySelector('audio'); const t = document.querySelector('[data-testid="player-title"]');
           return !window.__beforeReload && a && a.src && a.readyState > 0 && t
             ? { title: t.textContent, time: a.currentTime, paused: a.paused, leftAt: Number(sessionStorage.getItem("e2eLeftAt")) } : null;`,
        ),
      "the restored session",
      30_000,
    );
    assert.equal(restored.title, "Beep.wav");
    assert.ok(restored.paused, "resumed paused, as the default player settings say");
    assert.ok(restored.leftAt > 0 && Math.abs(restored.time - restored.leftAt) < 0.5, `restored at ${restored.time}, left at ${restored.leftAt}`);

    // A restart of the program: the native copy brings the track back, and with
    // auto-play in the player settings it plays on from where it stood.
    const settings = { resume_playback_on_startup: true, auto_play_on_resume: true, restore_queue_on_startup: true };
    assert.deepEqual(await app.native("store_player_settings", { payload: settings }), { ok: null });
    await h.restartNative();
    // The backend answers from the start, often before the splash's page has loaded:
    // the splash still goes when the main window shows, not when a close stops waiting.
    const mainShown = await until(async () => {
      const windows = await nativeWindows(app, h);
      return windows.some((w) => w.label === "main" && w.visible) ? Date.now() : null;
    }, "the main window", 45_000);
    await until(async () => !(await nativeWindows(app, h)).some((w) => w.label === "splash"), "the splash to close", 45_000);
    assert.ok(Date.now() - mainShown < 5000, `the splash stayed ${Date.now() - mainShown} ms beside the main window`);
    const resumed = await until(
      () =>
        evalInNativeWindow(
          app,
          h,
          `const a = document.querySelector('audio'); const t = document.querySelector('[data-testid="player-title"]');
           return a && a.src && !a.paused && a.currentTime > 0 && a.played.length > 0 && t ? { title: t.textContent, from: a.played.start(0) } : null;`,
        ),
      "the session after the restart",
      45_000,
    );
    assert.equal(resumed.title, "Beep.wav");
    // Where it started playing, however late this test looks: the paused position the reload restored.
    assert.ok(Math.abs(resumed.from - restored.time) < 0.5, `resumed from ${resumed.from}, stood at ${restored.time}`);
  });
});

describe("player controls", { timeout: 300_000 }, () => {
  it("every control takes a real click at its centre wherever the track stands, at both window sizes", async () => {
    const { page } = app;
    const names = ["Track A.wav", "Track B.wav", "Track C.wav"];
    const { ids } = await h.control("POST", "/tones", { names, seconds: TRACK_S, playlist: "Click Test" });
    await page.goto(h.appUrl);
    await loginThroughPoll(app, h);
    await page.evaluate(() => (window.location.hash = "#/player"));
    await page.getByTestId("playlist-entry").filter({ hasText: "Click Test" }).click();
    await page.getByTestId("play-all").click();
    const first = await waitForTrack(page, names[0]);
    await page.getByTestId("player-bar").getByTestId("player-next").click();
    await waitForTrack(page, names[1], first.src);

    for (const [width, height] of [
      [1400, 900],
      [1024, 700],
    ]) {
      await page.setViewportSize({ width, height });
      for (const at of [0.1, 0.5, 0.9]) {
        const where = `${width}x${height} at ${at * 100} %`;
        await seekBar(page, at, names[1]);
        for (const control of ["player-previous", "player-play", "player-next", "player-shuffle", "player-repeat"])
          assert.equal(await hitAtCentre(page, `[data-testid="player-bar"] [data-testid="${control}"]`), null, `${control} ${where}`);

        await clickCentre(page, '[data-testid="player-bar"] [data-testid="player-play"]');
        let s = await until(async () => ((await state(page)).paused ? state(page) : null), `paused ${where}`, 10_000);
        assert.ok(Math.abs(s.time - at * TRACK_S) < 2, `paused where it stood ${where}: ${s.time}`);
        assert.equal(s.label, "Play");
        await clickCentre(page, '[data-testid="player-bar"] [data-testid="player-play"]');
        await until(async () => !(await state(page)).paused, `playing again ${where}`, 10_000);

        let before = await seekBar(page, at, names[1]);
        await clickCentre(page, '[data-testid="player-bar"] [data-testid="player-next"]');
        s = await waitForTrack(page, names[2], before.src);
        assert.ok(s.time < 2, `the next track from its start ${where}: ${s.time}`);
        before = await seekBar(page, at, names[2]);
        await clickCentre(page, '[data-testid="player-bar"] [data-testid="player-previous"]');
        s = await waitForTrack(page, names[1], before.src);
        assert.ok(s.time < 2, `the previous track from its start ${where}: ${s.time}`);

        await seekBar(page, at, names[1]);
        for (const shuffle of ["true", "false"]) {
          await clickCentre(page, '[data-testid="player-bar"] [data-testid="player-shuffle"]');
          s = await until(async () => ((await state(page)).shuffle === shuffle ? state(page) : null), `shuffle ${shuffle} ${where}`, 5000);
          assert.ok(s.time > at * TRACK_S - 1, `shuffle leaves the position alone ${where}: ${s.time}`);
        }
        await seekBar(page, at, names[1]);
        for (const mode of ["all", "one", "off"]) {
          await clickCentre(page, '[data-testid="player-bar"] [data-testid="player-repeat"]');
          s = await until(async () => ((await state(page)).repeat === mode ? state(page) : null), `repeat ${mode} ${where}`, 5000);
          assert.ok(s.time > at * TRACK_S - 1, `repeat leaves the position alone ${where}: ${s.time}`);
        }
      }
    }

    // The player page with the queue open: every control stays reachable, and the
    // queue button stays in the tool strip's first row.
    await page.getByRole("button", { name: "All Audio", exact: true }).click();
    await page.getByTestId("queue-toggle").click();
    await page.getByTestId("queue-panel").waitFor();
    for (const [width, height] of [
      [1400, 900],
      [1024, 700],
    ]) {
      await page.setViewportSize({ width, height });
      for (const control of PAGE_CONTROLS)
        assert.equal(await hitAtCentre(page, control), null, `${control} at ${width}x${height} with the queue open`);
      const [search, toggle] = await Promise.all(["audio-search", "queue-toggle"].map((id) => page.getByTestId(id).boundingBox()));
      assert.ok(toggle.y < search.y + search.height, `the queue button in the first row at ${width}x${height}`);
    }
    await clickCentre(page, '[data-testid="queue-close"]');
    await page.getByTestId("queue-panel").waitFor({ state: "detached" });

    // The library's own buttons: a card's play button beside the playing card, and
    // on the assets page the playing row's pause button.
    await page.setViewportSize({ width: 1400, height: 900 });
    const onB = await seekBar(page, 0.1, names[1]);
    for (const id of ids) {
      const card = `[data-testid="audio-card"][data-asset-id="${id}"]`;
      assert.equal(await hitAtCentre(page, `${card} [data-testid="entry-play"]`), null, `the play button of ${id}`);
      assert.equal(await hitAtCentre(page, `${card} [data-testid="entry-queue"]`), null, `the queue button of ${id}`);
    }
    await page.locator(`[data-testid="audio-card"][data-asset-id="${ids[0]}"]`).hover();
    await clickCentre(page, `[data-testid="audio-card"][data-asset-id="${ids[0]}"] [data-testid="entry-play"]`);
    await waitForTrack(page, names[0], onB.src);

    await page.evaluate(() => (window.location.hash = "#/assets"));
    const rowPlay = `[data-testid="asset-row"][data-asset-id="${ids[0]}"] [data-testid="asset-play"]`;
    await page.locator(rowPlay).waitFor();
    for (const at of [0.1, 0.5, 0.9]) {
      await seekBar(page, at, names[0]);
      assert.equal(await hitAtCentre(page, rowPlay), null, `the row's pause button at ${at * 100} %`);
      await clickCentre(page, rowPlay);
      const s = await until(async () => ((await state(page)).paused ? state(page) : null), "the row's pause", 10_000);
      assert.ok(Math.abs(s.time - at * TRACK_S) < 2, `the row paused where it stood: ${s.time}`);
      await clickCentre(page, rowPlay);
      await until(async () => !(await state(page)).paused, "the row's play", 10_000);
    }
    assert.deepEqual(app.problems, []);
  });
});

const TRACK_S = 60;

/** What the player page offers besides the bar (the first of each kind). */
const PAGE_CONTROLS = [
  '[data-testid="playlist-sidebar"] nav button',
  '[data-testid="create-playlist"]',
  '[data-testid="audio-search"]',
  '[data-testid="genre-filter"]',
  '[data-testid="favorites-filter"]',
  '[data-testid="player-page"] [data-value="list"]',
  '[data-testid="player-page"] [data-value="grid"]',
  '[data-testid="queue-toggle"]',
  '[data-testid="audio-card"] [data-testid="entry-play"]',
  '[data-testid="audio-card"] [data-testid="entry-favorite"]',
  '[data-testid="audio-card"] [data-testid="entry-queue"]',
  '[data-testid="audio-card"] [data-testid="entry-playlist"]',
  '[data-testid="queue-close"]',
  '[data-testid="queue-entry"]',
];

/** What the player shows: position, paused, the play button's label, title, shuffle and repeat. */
function state(page) {
  return page.evaluate(() => {
    const a = document.querySelector("audio");
    return {
      time: a.currentTime,
      paused: a.paused,
      src: a.src,
      ready: a.readyState >= 2,
      label: document.querySelector('[data-testid="player-play"]').getAttribute("aria-label"),
      title: document.querySelector('[data-testid="player-title"]').textContent,
      shuffle: localStorage.getItem("audioShuffle"),
      repeat: localStorage.getItem("audioRepeatMode"),
    };
  });
}

/** Null when the element's own centre hits it (or what it holds), else what the point hits. */
function hitAtCentre(page, selector) {
  return page.evaluate((selector) => {
    const el = document.querySelector(selector);
    if (!el) return `no ${selector}`;
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (hit && el.contains(hit)) return null;
    return hit ? `${hit.tagName} ${hit.dataset.testid ?? ""} ${hit.className}`.trim() : "nothing";
  }, selector);
}

/** A real click at the element's centre, on whatever is there. */
async function clickCentre(page, selector) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

/** Waits until `title` plays from a file other than `oldSrc` (the element keeps the old one until the new one is there). */
async function waitForTrack(page, title, oldSrc) {
  return until(async () => {
    const s = await state(page);
    return s.title === title && !s.paused && s.ready && s.src !== oldSrc ? s : null;
  }, `${title} playing`, 20_000);
}

/** A real click at `at` of the bar's waveform; waits until the track plays there. */
async function seekBar(page, at, title) {
  const wave = page.getByTestId("player-bar").getByTestId("waveform");
  const box = await wave.boundingBox();
  await page.mouse.click(box.x + box.width * at, box.y + box.height / 2);
  return until(async () => {
    const s = await state(page);
    return s.title === title && !s.paused && Math.abs(s.time - at * TRACK_S) < 1.5 ? s : null;
  }, `${title} at ${at * 100} %`, 15_000);
}
