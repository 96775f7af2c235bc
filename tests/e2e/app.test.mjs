// Browser end-to-end tests: the built web interface in Chromium, its shell global wired
// to the real native program through the bridge test host, against the development backend.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { startHarness } from "./support/harness.mjs";
import { evalInNativeWindow, loginThroughPoll, reopenApp, signOut } from "./support/page.mjs";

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
    const { page } = app;
    await page.goto(h.appUrl);
    await page.waitForURL(/#\/login$/);
    await loginThroughPoll(app, h);
    const token = await page.evaluate(() => sessionStorage.getItem("token"));
    const user = await page.evaluate(() => localStorage.getItem("user"));
    const api = async (method, path, body) => {
      const res = await fetch(`${h.backendUrl}${path}`, {
        method,
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        body: body && JSON.stringify(body),
      });
      assert.ok(res.ok, `${method} ${path}: HTTP ${res.status}`);
      return res.json();
    };
    const { project } = await api("POST", "/api/projects", { name: "Preview" });
    const ids = [];
    for (const name of ["Webcam", "Chat"]) {
      const { overlay } = await api("POST", `/api/overlays/project/${project.id}`, { name, data: { elements: [], groups: [] } });
      ids.push(overlay.id);
    }
    const viewer = (id) => `${h.backendUrl}/api/overlays/${id}/live`;

    // The program's own main window, signed in the same way, on the project page.
    const before = h.openedUrls().length;
    await evalInNativeWindow(
      app,
      h,
      `sessionStorage.setItem("token", ${JSON.stringify(token)});
       localStorage.setItem("user", ${JSON.stringify(user)});
       location.hash = ${JSON.stringify(`#/projects/${project.id}`)};
       return true;`,
    );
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
