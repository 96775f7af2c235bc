// One browser context per test: the app page with the native bridge, and a second page
// that plays the system browser for the Twitch login.

/** Delegates to the native bridge, except the shell opener, which hands the URL to the test. */
const SHELL_WRAPPER = `(() => {
  const native = window.__BREVALON_NATIVE__;
  if (!native || window.__BREVALON__) return;
  window.__BREVALON__ = Object.freeze({
    invoke(cmd, args) {
      if (cmd === "plugin:shell|open") {
        window.__e2eSystemBrowser(String((args && (args.path || args.url)) || ""));
        return Promise.resolve(null);
      }
      return native.invoke(cmd, args);
    },
    listen: native.listen,
    metadata: native.metadata,
  });
})();`;

export async function openApp(h) {
  const context = await h.browser.newContext({
    ignoreHTTPSErrors: true,
    locale: "en-US",
    viewport: { width: 1400, height: 900 },
  });
  const opened = [];
  const waiters = [];
  await context.exposeFunction("__e2eSystemBrowser", (url) => {
    opened.push(url);
    for (const w of waiters.splice(0)) w(url);
  });
  await context.addInitScript({ content: h.bridgeJs });
  await context.addInitScript({ content: SHELL_WRAPPER });

  const page = await context.newPage();
  const problems = [];
  page.on("console", (msg) => {
    if (/Content Security Policy|Refused to/i.test(msg.text())) problems.push(msg.text());
  });
  page.on("pageerror", (err) => problems.push(String(err)));

  return {
    context,
    page,
    problems,
    nextBrowserUrl: (timeout = 15_000) =>
      opened.length > 0
        ? Promise.resolve(opened.shift())
        : new Promise((ok, fail) => {
            const t = setTimeout(() => fail(new Error("the app opened no browser page")), timeout);
            waiters.push((url) => {
              clearTimeout(t);
              opened.shift();
              ok(url);
            });
          }),
    /** Calls a native command the way the page does. */
    native: (cmd, args = {}) =>
      page.evaluate(
        ([c, a]) => window.__BREVALON__.invoke(c, a).then((ok) => ({ ok }), (err) => ({ err: String(err) })),
        [cmd, args],
      ),
  };
}

/** Closes the previous test's browser context, resets the backend and opens the app in a new one. */
export async function reopenApp(h, previous) {
  await previous?.context.close();
  await h.control("POST", "/reset");
  return openApp(h);
}

/**
 * Loads the app signed out on both sides. One native program serves every test, so the
 * login an earlier test left in its store goes too.
 */
export async function signOut(app, h) {
  await app.page.goto(h.appUrl);
  await app.page.waitForURL(/#\/(login|projects)$/);
  await app.native("clear_token");
  await app.page.evaluate(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
}

/** Logs in through the desktop flow: the app's button, the backend's page in the "system browser", the poll. */
export async function loginThroughPoll(app, h) {
  const { page, context } = app;
  await page.getByRole("link", { name: "Login with Twitch" }).click();
  const url = await app.nextBrowserUrl();
  const browserPage = await context.newPage();
  await browserPage.goto(url);
  await browserPage.getByRole("button", { name: "Authorize Brevalon" }).click();
  await browserPage.getByText("Logged in as devstreamer").waitFor();
  await browserPage.close();
  // Polls every two seconds, each through the test host and the native fetch: slow on a busy machine.
  await page.waitForURL(/#\/projects$/, { timeout: 30_000 });
  // The login looks at the address once more a second later (and reloads if it did not
  // move on); a test that leaves the projects before that would see the page reload.
  await page.waitForFunction(() => (localStorage.getItem("brevalon_debug_logs") ?? "").includes("After navigate:"));
  return url;
}

/** A caller of the backend's API with `token`: (method, "/api/...", body) resolves with the reply's JSON; an error status fails. */
export function backendApi(h, token) {
  return async (method, path, body) => {
    const res = await fetch(`${h.backendUrl}${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, ...(body === undefined ? {} : { "Content-Type": "application/json" }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`${method} ${path}: HTTP ${res.status}`);
    return res.json();
  };
}

/**
 * Signs in afresh (signed out on both sides first: one native program serves every test
 * and keeps the login of the test before); resolves with the page's token and a caller
 * of the backend's API with it.
 */
export async function signInWithApi(app, h) {
  await signOut(app, h);
  await app.page.goto(h.appUrl);
  await app.page.waitForURL(/#\/login$/);
  await loginThroughPoll(app, h);
  const token = await app.page.evaluate(() => sessionStorage.getItem("token"));
  return { token, api: backendApi(h, token) };
}

/** Signs the native main window's page in as the test's page is, and moves it to `hash`. */
export async function signInNativeWindow(app, h, hash) {
  const token = await app.page.evaluate(() => sessionStorage.getItem("token"));
  const user = await app.page.evaluate(() => localStorage.getItem("user"));
  await evalInNativeWindow(
    app,
    h,
    `sessionStorage.setItem("token", ${JSON.stringify(token)});
     localStorage.setItem("user", ${JSON.stringify(user)});
     location.hash = ${JSON.stringify(hash)};
     return true;`,
  );
}

/** Runs the body of an async function in a window of the native program, through the bridge test host. */
export function evalInNativeWindow(app, h, body, window = "main") {
  return testHostRequest(app, h, { eval: body, window });
}

/** The native program's windows (label, visible, …), from the bridge test host. */
export function nativeWindows(app, h) {
  return testHostRequest(app, h, { windows: true });
}

function testHostRequest(app, h, message) {
  const url = `${h.testHost.base.replace("http:", "ws:")}/bridge?token=${h.testHost.token}`;
  return app.page.evaluate(
    ([url, message]) =>
      new Promise((ok, fail) => {
        const ws = new WebSocket(url);
        ws.onopen = () => ws.send(JSON.stringify({ ...message, id: 1 }));
        ws.onmessage = (e) => {
          const m = JSON.parse(e.data);
          if (m.id !== 1) return;
          ws.close();
          if ("err" in m) fail(new Error(m.err));
          else ok(m.ok);
        };
        ws.onerror = () => fail(new Error("the bridge test host cannot be reached"));
      }),
    [url, message],
  );
}
