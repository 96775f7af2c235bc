import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const updater = vi.hoisted(() => ({ check: vi.fn() }));
vi.mock("./updater", () => updater);

import { defaultDesktopSettings, pageNavigation } from "./desktopSettings";
import { useDesktopSettings } from "./useDesktopSettings";

const CONFIG = {
  api_url: "https://stream.example",
  local_server_port: 9100,
  obs_host: "obs.lan",
  obs_port: 4460,
  obs_password: "secret",
  minimize_to_tray: false,
  auto_check_updates: true,
};

type Handler = (args: Record<string, unknown>) => unknown;
let handlers: Record<string, Handler>;
let calls: [string, Record<string, unknown>][];

/** A native side that answers from `handlers`; a missing handler rejects like the shell. */
function installShell() {
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push([cmd, args]);
    const handler = handlers[cmd];
    if (!handler) throw new Error(`Command ${cmd} not found`);
    return handler(args);
  });
  window.__BREVALON__ = { invoke, listen: vi.fn(), metadata: { windowLabel: "main" } };
}

beforeEach(() => {
  calls = [];
  handlers = {
    get_config: () => CONFIG,
    get_server_status: () => ({ running: true, port: 8990 }),
    get_obs_status: () => ({ connected: false, host: "localhost", port: 4455 }),
    set_config: () => null,
    start_server: () => ({ running: true, port: 9100 }),
    stop_server: () => ({ running: false, port: 9100 }),
    connect_obs: () => null,
    disconnect_obs: () => null,
    clear_token: () => null,
  };
  updater.check.mockReset().mockResolvedValue(null);
  installShell();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__BREVALON__;
});

async function loaded() {
  const view = renderHook(() => useDesktopSettings());
  await waitFor(() => expect(view.result.current.desktopLoading).toBe(false));
  await act(async () => undefined);
  return view;
}

describe("load", () => {
  it("asks for config, server and OBS at once and fills the form by the reading rule", async () => {
    const pending: Record<string, (v: unknown) => void> = {};
    for (const cmd of ["get_config", "get_server_status", "get_obs_status"]) {
      handlers[cmd] = () => new Promise((r) => (pending[cmd] = r));
    }
    const { result } = renderHook(() => useDesktopSettings());
    expect(result.current.desktopLoading).toBe(true);
    await waitFor(() => expect(Object.keys(pending).sort()).toEqual(["get_config", "get_obs_status", "get_server_status"]));

    await act(async () => {
      pending.get_config({ ...CONFIG, api_url: "", obs_port: 0 });
      pending.get_server_status({ running: true, port: 9100 });
      pending.get_obs_status({ connected: true, host: "x", port: 1 });
    });
    expect(result.current).toMatchObject({
      config: { ...defaultDesktopSettings, localServerPort: 9100, obsHost: "obs.lan", obsPassword: "secret", minimizeToTray: false },
      serverRunning: true,
      serverPort: 9100,
      obsConnected: true,
      desktopLoading: false,
    });
  });

  it("takes a failing OBS status as disconnected", async () => {
    handlers.get_obs_status = () => Promise.reject("no obs");
    const { result } = await loaded();
    expect(result.current.obsConnected).toBe(false);
    expect(result.current.config.obsHost).toBe("obs.lan");
    expect(updater.check).toHaveBeenCalledTimes(1);
  });

  it.each(["get_config", "get_server_status"])("keeps the defaults and skips the update check when %s fails", async (cmd) => {
    handlers[cmd] = () => Promise.reject("store error");
    const { result } = await loaded();
    expect(result.current).toMatchObject({
      config: defaultDesktopSettings,
      serverRunning: false,
      serverPort: 8990,
      updateStatus: "idle",
      loadError: "store error",
    });
    expect(updater.check).not.toHaveBeenCalled();
    // the defaults on screen are not the stored settings: saving them would replace those
    await act(() => result.current.handleSave());
    expect(calls.some(([c]) => c === "set_config")).toBe(false);
    expect(result.current.saved).toBe(false);
  });

  it.each([
    [true, 1, "available"],
    [false, 0, "idle"],
  ])("auto_check_updates %s: %i automatic check(s), status %s", async (auto, checks, status) => {
    handlers.get_config = () => ({ ...CONFIG, auto_check_updates: auto });
    updater.check.mockResolvedValue({ version: "0.1.0", downloadAndInstall: vi.fn() });
    const { result } = await loaded();
    expect(updater.check).toHaveBeenCalledTimes(checks);
    expect(result.current.updateStatus).toBe(status);
  });

  it("drops the replies when unmounted before they arrive", async () => {
    let answer!: (v: unknown) => void;
    handlers.get_config = () => new Promise((r) => (answer = r));
    const { unmount } = renderHook(() => useDesktopSettings());
    await waitFor(() => expect(answer).toBeDefined());
    unmount();
    await act(async () => answer(CONFIG));
    expect(updater.check).not.toHaveBeenCalled();
  });

  it("does nothing outside the desktop", async () => {
    const invoke = window.__BREVALON__!.invoke;
    delete window.__BREVALON__;
    const { result } = renderHook(() => useDesktopSettings());
    expect(result.current.desktopLoading).toBe(false);
    await act(async () => {
      await result.current.handleSave();
      await result.current.handleToggleServer();
      await result.current.handleToggleObs();
      await result.current.handleCheckUpdate();
      await result.current.handleInstallUpdate();
      await result.current.handleLogout();
    });
    expect(invoke).not.toHaveBeenCalled();
    expect(updater.check).not.toHaveBeenCalled();
    expect(result.current).toMatchObject({ config: defaultDesktopSettings, updateStatus: "idle", saved: false });
  });
});

describe("save", () => {
  it("sends the seven values as the form holds them and shows the saved label for 2 s per save", async () => {
    const { result } = await loaded();
    vi.useFakeTimers();
    act(() => result.current.setConfig({ ...result.current.config, obsHost: " studio ", localServerPort: 0 }));
    await act(() => result.current.handleSave());
    expect(calls.at(-1)).toEqual([
      "set_config",
      {
        payload: { ...CONFIG, obs_host: " studio ", local_server_port: 0 },
      },
    ]);
    expect(result.current.saved).toBe(true);

    act(() => {
      vi.advanceTimersByTime(1500);
    });
    expect(result.current.saved).toBe(true);
    await act(() => result.current.handleSave());
    // the first save's timer is not cancelled by the second
    act(() => {
      vi.advanceTimersByTime(500);
    });
    expect(result.current.saved).toBe(false);
  });

  it("shows nothing when the native side refuses", async () => {
    handlers.set_config = () => Promise.reject("invalid args `payload` for command `set_config`");
    const { result } = await loaded();
    await act(() => result.current.handleSave());
    expect(result.current.saved).toBe(false);
  });
});

describe("server toggle", () => {
  it.each([
    ["stops a running server and keeps its port", { running: true, port: 8990 }, "stop_server", { serverRunning: false, serverPort: 8990 }],
    ["starts a stopped server on the port the native side reports", { running: false, port: 8990 }, "start_server", { serverRunning: true, serverPort: 9100 }],
  ])("%s", async (_what, initial, command, after) => {
    handlers.get_server_status = () => initial;
    const { result } = await loaded();
    let toggling!: Promise<void>;
    act(() => void (toggling = result.current.handleToggleServer()));
    expect(result.current.serverLoading).toBe(true);
    await act(() => toggling);
    expect(calls.at(-1)).toEqual([command, {}]);
    expect(result.current).toMatchObject({ ...after, serverLoading: false });
  });

  it("starts on the saved port, not an unsaved edit of the field", async () => {
    handlers.get_server_status = () => ({ running: false, port: 8990 });
    const { result } = await loaded();
    act(() => result.current.setConfig({ ...result.current.config, localServerPort: 12000 }));
    await act(() => result.current.handleToggleServer());
    expect(calls.at(-1)).toEqual(["start_server", {}]);
    expect(result.current.serverPort).toBe(9100);
  });

  it("leaves the status alone when the start fails", async () => {
    handlers.get_server_status = () => ({ running: false, port: 8990 });
    handlers.start_server = () => Promise.reject("Address already in use");
    const { result } = await loaded();
    await act(() => result.current.handleToggleServer());
    expect(result.current).toMatchObject({ serverRunning: false, serverPort: 8990, serverLoading: false });
  });
});

describe("OBS toggle", () => {
  it("connects with the form's current values, saved or not", async () => {
    const { result } = await loaded();
    act(() => result.current.setConfig({ ...result.current.config, obsHost: "edited", obsPort: 4999 }));
    let toggling!: Promise<void>;
    act(() => void (toggling = result.current.handleToggleObs()));
    expect(result.current.obsLoading).toBe(true);
    await act(() => toggling);
    expect(calls.at(-1)).toEqual(["connect_obs", { payload: { host: "edited", port: 4999, password: "secret" } }]);
    expect(calls.some(([c]) => c === "set_config")).toBe(false);
    expect(result.current).toMatchObject({ obsConnected: true, obsLoading: false });

    await act(() => result.current.handleToggleObs());
    expect(calls.at(-1)).toEqual(["disconnect_obs", {}]);
    expect(result.current.obsConnected).toBe(false);
  });

  it.each([
    ["a refused connect (wrong password)", false, "connect_obs"],
    ["a failing disconnect", true, "disconnect_obs"],
  ])("shows disconnected and the native reason after %s; the next try clears it", async (_what, connected, cmd) => {
    handlers.get_obs_status = () => ({ connected });
    handlers[cmd] = () => Promise.reject("Failed to connect to OBS: authentication failed");
    const { result } = await loaded();
    expect(result.current.obsError).toBeNull();
    await act(() => result.current.handleToggleObs());
    expect(result.current).toMatchObject({
      obsConnected: false,
      obsLoading: false,
      obsError: "Failed to connect to OBS: authentication failed",
    });

    handlers.connect_obs = () => null;
    await act(() => result.current.handleToggleObs());
    expect(result.current).toMatchObject({ obsConnected: true, obsError: null });
  });
});

describe("update operations", () => {
  it("checks on request and installs what a fresh check offers; a failed install logs and frees the button", async () => {
    handlers.get_config = () => ({ ...CONFIG, auto_check_updates: false });
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const install = vi.fn().mockRejectedValue(new Error("signature verification failed"));
    updater.check.mockResolvedValue({ version: "0.0.3", body: "Notes", downloadAndInstall: install });
    const { result } = await loaded();
    expect(result.current.updateStatus).toBe("idle");

    await act(() => result.current.handleCheckUpdate());
    expect(result.current).toMatchObject({ updateStatus: "available", updateVersion: "0.0.3", updateNotes: "Notes" });

    await act(() => result.current.handleInstallUpdate());
    expect(updater.check).toHaveBeenCalledTimes(2);
    expect(install).toHaveBeenCalledTimes(1);
    expect(errors).toHaveBeenCalledWith("Failed to install update:", expect.objectContaining({ message: "signature verification failed" }));
    expect(result.current).toMatchObject({ updateLoading: false, updateStatus: "available", updateError: "signature verification failed" });
    expect(result.current.updateInstalled).toBe(false);

    install.mockResolvedValue(undefined);
    await act(() => result.current.handleInstallUpdate());
    expect(result.current).toMatchObject({ updateLoading: true, updateError: null, updateInstalled: true });
  });
});

describe("logout", () => {
  it("clears the native token and the login keys and reloads on /login", async () => {
    const reload = vi.spyOn(pageNavigation, "reloadAt").mockImplementation(() => undefined);
    localStorage.setItem("token", "t");
    localStorage.setItem("user", "{}");
    const { result } = await loaded();
    await act(() => result.current.handleLogout());
    expect(calls.at(-1)).toEqual(["clear_token", {}]);
    expect(localStorage.getItem("token")).toBeNull();
    expect(localStorage.getItem("user")).toBeNull();
    expect(reload).toHaveBeenCalledWith("/login");
  });

  it("stays put when clear_token fails", async () => {
    const reload = vi.spyOn(pageNavigation, "reloadAt").mockImplementation(() => undefined);
    handlers.clear_token = () => Promise.reject("store error");
    localStorage.setItem("token", "t");
    const { result } = await loaded();
    await act(() => result.current.handleLogout());
    expect(localStorage.getItem("token")).toBe("t");
    expect(reload).not.toHaveBeenCalled();
  });
});
