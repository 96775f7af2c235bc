import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const updater = vi.hoisted(() => ({ check: vi.fn() }));
vi.mock("./desktop/updater", () => updater);
vi.mock("./AppRoutes", () => ({ AppRoutes: () => null }));

import { HashRouter } from "react-router";
import { App, shouldStartRedirect } from "./App";
import { readPageToken, writePageToken } from "./auth/pageToken";

let nativeToken: string | null = null;
let autoCheck: boolean | undefined = true;
const invoke = vi.fn(async (cmd: string) => {
  if (cmd === "get_token") return nativeToken;
  if (cmd === "get_config") return { auto_check_updates: autoCheck };
  throw new Error(`unexpected ${cmd}`);
});

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  nativeToken = null;
  autoCheck = true;
  invoke.mockClear();
  updater.check.mockReset().mockResolvedValue(null);
  window.__BREVALON__ = { invoke, listen: vi.fn(), metadata: { windowLabel: "main" } } as never;
  history.replaceState(null, "", "/");
});
afterEach(() => {
  delete window.__BREVALON__;
});

async function mount() {
  const view = render(
    <HashRouter>
      <App />
    </HashRouter>,
  );
  await act(async () => undefined);
  return view;
}

async function go(hash: string) {
  await act(async () => {
    window.location.hash = hash;
    window.dispatchEvent(new HashChangeEvent("hashchange"));
  });
  await act(async () => undefined);
}

describe("start redirect rule", () => {
  it.each([
    ["tok", "", false, true],
    ["tok", "#", false, true],
    ["tok", "#/", false, true],
    ["tok", "#/login", false, true],
    ["tok", "#/templates", false, false],
    ["tok", "#/login?x=1", false, false],
    ["tok", "#/", true, false],
    ["", "#/", false, false],
    [null, "#/login", false, false],
  ])("token %j at %j, redirected before %s → %s", (token, fragment, redirected, expected) => {
    expect(shouldStartRedirect(token, fragment, redirected)).toBe(expected);
  });
});

describe("App", () => {
  it("copies the native token and replaces the start route with /projects", async () => {
    nativeToken = "native-token";
    const before = history.length;
    await mount();
    expect(readPageToken()).toBe("native-token");
    expect(window.location.hash).toBe("#/projects");
    expect(history.length).toBe(before);
  });

  it("does not redirect from another route", async () => {
    nativeToken = "native-token";
    history.replaceState(null, "", "/#/templates");
    await mount();
    expect(window.location.hash).toBe("#/templates");
  });

  it("asks again on every route change and redirects at most once", async () => {
    await mount();
    expect(window.location.hash).toBe("");
    expect(readPageToken()).toBeNull();

    nativeToken = "later-token";
    await go("#/login");
    await vi.waitFor(() => expect(window.location.hash).toBe("#/projects"));
    expect(readPageToken()).toBe("later-token");

    const calls = invoke.mock.calls.length;
    await go("#/login");
    await vi.waitFor(() => expect(invoke.mock.calls.length).toBeGreaterThan(calls));
    await act(async () => undefined);
    expect(window.location.hash).toBe("#/login");
  });

  it("keeps a token already in browser storage when the native store has none", async () => {
    writePageToken("browser-token");
    await mount();
    expect(readPageToken()).toBe("browser-token");
  });

  it.each([
    [true, 1],
    [undefined, 1],
    [false, 0],
  ])("start-up update check with auto_check_updates %s", async (value, checks) => {
    autoCheck = value;
    await mount();
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledWith("get_config", {}));
    await act(async () => undefined);
    expect(updater.check).toHaveBeenCalledTimes(checks);
  });

  it("outside the desktop logs both failures and renders", async () => {
    delete window.__BREVALON__;
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await mount();
    expect(error).toHaveBeenCalledWith("[DEBUG] get_token error:", expect.anything());
    expect(error).toHaveBeenCalledWith("Startup update check failed:", expect.anything());
    error.mockRestore();
  });
});
