// Settings screens end to end: the built interface in Chromium with its shell global wired
// to the real native program, against the development backend.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { existsSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join, resolve } from "node:path";
import { after, before, beforeEach, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { startHarness } from "./support/harness.mjs";
import { evalInNativeWindow, loginThroughPoll, reopenApp, signInNativeWindow, signOut } from "./support/page.mjs";

const root = resolve(fileURLToPath(new URL("../..", import.meta.url)));
const RELEASE = { version: "0.0.3", notes: "Faster start.\nFixes the tray menu." };

/**
 * Signs a release with the development key the build trusts, and the same release with a
 * throwaway key. Neither is offered until a test picks one. The "program" is random bytes:
 * only the wrong-key release is ever installed, and that must fail before anything is written.
 */
function signReleases(dir, backendUrl) {
  const certs = join(root, "devbackend/certs");
  const pub = join(certs, "updater.pub.b64");
  const cache = readFileSync(join(root, "build/dev/CMakeCache.txt"), "utf8");
  const built = /^BREVALON_UPDATER_PUBKEY:STRING=(.*)$/m.exec(cache)?.[1]?.trim();
  if (!existsSync(pub) || built !== readFileSync(pub, "utf8").trim()) {
    throw new Error("build/dev does not trust devbackend/certs/updater.pub.b64: run ./scripts/setup.sh and ./scripts/build.sh dev");
  }
  const name = `brevalon-desktop-${RELEASE.version}`;
  writeFileSync(join(dir, name), randomBytes(4096));
  execFileSync(process.execPath, [
    join(root, "scripts/dev-release.mjs"),
    "sign",
    ...["--file", join(dir, name), "--version", RELEASE.version, "--notes", RELEASE.notes],
    ...["--out", dir, "--key-dir", certs],
  ], { env: { ...process.env, BREVALON_DEV_BACKEND_URL: backendUrl } });
  renameSync(join(dir, "latest.json"), join(dir, "signed.json"));
  renameSync(join(dir, "latest-wrong-key.json"), join(dir, "wrong-key.json"));
}

let h;
let app;

before(async () => {
  h = await startHarness();
  signReleases(h.releasesDir, h.backendUrl);
});
after(async () => {
  await h?.stop();
});
beforeEach(async () => {
  app = await reopenApp(h, app);
  await signOut(app, h);
});

/** Signs in and puts the interface into English through the stored user record. */
async function signIn() {
  const { page } = app;
  await page.goto(h.appUrl);
  await page.waitForURL(/#\/login$/);
  await loginThroughPoll(app, h);
  await page.evaluate(() => {
    const user = JSON.parse(localStorage.getItem("user"));
    localStorage.setItem("user", JSON.stringify({ ...user, language: "en" }));
  });
  await page.reload();
  await page.getByRole("heading", { name: "Projects" }).waitFor();
}

/** A port nobody listens on right now. */
function freePort() {
  return new Promise((ok) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

async function reachable(url) {
  try {
    return (await fetch(url, { signal: AbortSignal.timeout(2_000) })).status;
  } catch {
    return null;
  }
}

const goTo = (hash) => app.page.evaluate((x) => (window.location.hash = x), hash);

async function nativeConfig() {
  const reply = await app.native("get_config");
  assert.ok("ok" in reply, `get_config failed: ${reply.err}`);
  return reply.ok;
}

describe("settings screens", { timeout: 180_000 }, () => {
  it("switches the language from the general tab and tells the backend", async () => {
    const { page } = app;
    await page.goto(h.appUrl);
    await page.waitForURL(/#\/login$/);
    await loginThroughPoll(app, h);
    // the login kept the browser's English
    await goTo("#/settings?tab=general");
    await page.getByRole("tab", { name: "General", selected: true }).waitFor();
    await page.getByRole("button", { name: "Deutsch" }).click();
    await page.getByRole("tab", { name: "Allgemein", selected: true }).waitFor();
    await page.getByRole("button", { name: "Deutsch", pressed: true }).waitFor();

    await page.waitForFunction(() => JSON.parse(localStorage.getItem("user")).language === "de");
    const { requests } = await h.control("GET", "/requests");
    assert.ok(requests.some((r) => r.method === "PATCH" && r.path === "/api/user/settings" && r.authorized));
    assert.deepEqual(app.problems, []);
  });

  it("saves the integrations and desktop settings and shows them after a reload", async () => {
    const { page } = app;
    await signIn();
    const before = await nativeConfig();
    try {
      await goTo("#/settings?tab=integrations");
      const host = page.getByRole("textbox", { name: "Host" });
      await page.waitForFunction((v) => document.querySelector('input[aria-label="Host"]')?.value === v, before.obs_host || "localhost");
      await host.fill("studio-pc");
      await page.getByRole("spinbutton", { name: "Port", exact: true }).fill("4460");
      await page.getByLabel("Password").fill("obs-secret");
      const tray = page.getByRole("switch", { name: "Minimize to tray" });
      await tray.click();
      await page.getByRole("button", { name: "Save Settings" }).click();
      await page.getByRole("button", { name: "Saved!" }).waitFor();
      // the label goes back after two seconds
      await page.getByRole("button", { name: "Save Settings" }).waitFor({ timeout: 5_000 });

      await page.reload();
      await page.getByRole("tab", { name: "Integrations", selected: true }).waitFor();
      await page.waitForFunction(() => document.querySelector('input[aria-label="Host"]')?.value === "studio-pc");
      assert.equal(await page.getByRole("spinbutton", { name: "Port", exact: true }).inputValue(), "4460");
      assert.equal(await page.getByRole("switch", { name: "Minimize to tray" }).getAttribute("aria-checked"), "false");
      assert.deepEqual(
        { ...(await nativeConfig()) },
        { ...before, obs_host: "studio-pc", obs_port: 4460, obs_password: "obs-secret", minimize_to_tray: false },
      );

      // the page reached by its address alone edits the other two as well
      await goTo("#/desktop-settings");
      const apiUrl = page.getByLabel("API Domain");
      await apiUrl.waitFor();
      assert.equal(await page.getByLabel("Host").inputValue(), "studio-pc");
      await page.getByRole("switch", { name: "Check for updates automatically" }).click();
      await page.getByRole("button", { name: "Save Settings" }).click();
      await page.getByRole("button", { name: "Saved!" }).waitFor();
      await page.reload();
      await page.getByLabel("API Domain").waitFor();
      assert.equal(
        await page.getByRole("switch", { name: "Check for updates automatically" }).getAttribute("aria-checked"),
        "false",
      );
      assert.equal((await nativeConfig()).auto_check_updates, false);
    } finally {
      await app.native("set_config", { payload: before });
    }
    assert.deepEqual(app.problems, []);
  });
  it("starts and stops the local server from the integrations tab", async () => {
    const { page } = app;
    await signIn();
    const before = await nativeConfig();
    const port = await freePort();
    try {
      await goTo("#/settings?tab=integrations");
      const running = page.getByRole("img", { name: /^Server running on port \d+$/ });
      const stopped = page.getByRole("img", { name: "Server stopped" });
      await page.getByRole("button", { name: /^(Start|Stop) Server$/, disabled: false }).waitFor();
      // start_server takes the saved port, so the new one is saved first
      await page.getByLabel("Local server port").fill(String(port));
      await page.getByRole("button", { name: "Save Settings" }).click();
      await page.getByRole("button", { name: "Saved!" }).waitFor();
      if (await running.count()) {
        // the server the program started on 8990 (when that port was free)
        await page.getByRole("button", { name: "Stop Server" }).click();
        await stopped.waitFor();
      }

      await page.getByRole("button", { name: "Start Server" }).click();
      await page.getByRole("img", { name: `Server running on port ${port}` }).waitFor();
      assert.equal(await reachable(`http://127.0.0.1:${port}/health`), 200);

      await page.getByRole("button", { name: "Stop Server" }).click();
      await stopped.waitFor();
      const deadline = Date.now() + 10_000;
      while ((await reachable(`http://127.0.0.1:${port}/health`)) !== null && Date.now() < deadline) {
        await page.waitForTimeout(100);
      }
      assert.equal(await reachable(`http://127.0.0.1:${port}/health`), null);

      // a new visit reads the state from the native side again
      await page.reload();
      await stopped.waitFor();
      assert.deepEqual(await app.native("get_server_status"), { ok: { running: false, port } });
    } finally {
      await app.native("set_config", { payload: before });
    }
    assert.deepEqual(app.problems, []);
  });

  it("says why OBS could not be connected", async () => {
    const { page } = app;
    await signIn();
    const port = await freePort(); // nobody listens there
    await goTo("#/settings?tab=integrations");
    await page.getByRole("button", { name: "Connect", disabled: false }).waitFor();
    await page.getByRole("textbox", { name: "Host" }).fill("127.0.0.1");
    await page.getByRole("spinbutton", { name: "Port", exact: true }).fill(String(port));
    await page.getByLabel("Password").fill("obs-secret");
    await page.getByRole("button", { name: "Connect" }).click();
    const alert = page.getByRole("alert");
    await alert.waitFor({ timeout: 40_000 });
    const text = await alert.innerText();
    assert.match(text, /^OBS connection failed: Failed to connect to OBS: \S/);
    assert.ok(!text.includes("obs-secret"), "the password is never shown");
    await page.getByRole("img", { name: "OBS WebSocket disconnected" }).waitFor();

    // The tab's last button scrolls clear of the player bar's strip, also in a small window.
    await page.setViewportSize({ width: 1024, height: 700 });
    const save = page.getByRole("button", { name: "Save Settings" });
    await save.scrollIntoViewIfNeeded();
    const box = await save.boundingBox();
    assert.ok(box.y + box.height <= 700 - 64, `Save ends at ${box.y + box.height}, inside the player strip`);
    await save.click({ trial: true, timeout: 5_000 }); // nothing lies over it
    assert.deepEqual(app.problems, []);
  });

  it("shows a signed release as available in the header and on the about tab", async () => {
    const { page } = app;
    await h.control("POST", "/release", { manifest: "signed.json" });
    await signIn();
    const bell = page.getByRole("button", { name: `Update v${RELEASE.version} available — click to install` });
    await bell.waitFor();
    await page.getByText(`Update v${RELEASE.version} available!`).waitFor();
    await bell.click();
    await page.waitForURL(/#\/settings\?tab=about$/);
    await page.getByText(`Update available: v${RELEASE.version}`).waitFor();
    await page.getByText("Changelog:").waitFor();
    assert.equal((await page.locator("pre").innerText()).trim(), RELEASE.notes);
    await page.getByRole("button", { name: "Install Update" }).waitFor();
    assert.deepEqual(app.problems, []);
  });

  it("offers nothing when the backend has no release, and no bell at all", async () => {
    const { page } = app;
    await h.control("POST", "/release", { manifest: null });
    await signIn();
    await goTo("#/settings?tab=about");
    await page.getByText("No updates available.").waitFor();
    assert.equal(await page.getByRole("button", { name: "Install Update" }).count(), 0);
    assert.equal(await page.getByRole("button", { name: /Update v.* available/ }).count(), 0);
  });

  it("fails the install of a release signed with the wrong key", async () => {
    const { page } = app;
    await h.control("POST", "/release", { manifest: "wrong-key.json" });
    await signIn();
    const failures = [];
    page.on("console", (m) => {
      if (m.type() === "error" && m.text().startsWith("Failed to install update:")) failures.push(m.text());
    });

    // the about tab: the failure goes to the console and the button comes back
    await goTo("#/settings?tab=about");
    await page.getByRole("button", { name: "Check Now" }).click();
    await page.getByText(`Update available: v${RELEASE.version}`).waitFor();
    await page.getByRole("button", { name: "Install Update" }).click();
    const deadline = Date.now() + 20_000;
    while (!failures.length && Date.now() < deadline) await page.waitForTimeout(100);
    assert.equal(failures.length, 1);
    assert.match(failures[0], /signed with another key/);
    assert.equal(await page.getByRole("button", { name: "Install Update" }).isEnabled(), true);
    assert.match(await page.getByRole("alert").innerText(), /^The update could not be installed: .*signed with another key/);

    // the desktop settings page shows it in its error box
    await goTo("#/desktop-settings");
    await page.getByRole("button", { name: "Check Now" }).click();
    await page.getByRole("button", { name: "Install Update" }).click();
    const alert = page.getByRole("alert");
    await alert.waitFor({ timeout: 20_000 });
    assert.match(await alert.innerText(), /^Failed to install update: the update is signed with another key/);
  });

  it("opens the about tab's website link in the system browser from the real window", async () => {
    await signIn();
    // The program's own main window, signed in the same way.
    await signInNativeWindow(app, h, "#/settings?tab=about");
    const clicked = await evalInNativeWindow(
      app,
      h,
      `for (let i = 0; i < 100; i++) {
         const link = document.querySelector('a[target="_blank"]');
         if (link) { link.click(); return link.href; }
         await new Promise((r) => setTimeout(r, 100));
       }
       return null;`,
    );
    assert.ok(clicked, "the about tab shows its website link");
    const deadline = Date.now() + 10_000;
    while (!h.openedUrls().length && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(h.openedUrls(), [clicked]);
    assert.equal(new URL(clicked).origin, new URL(h.backendUrl).origin);
  });
});
