import { afterEach, describe, expect, it, vi } from "vitest";
import {
  defaultDesktopSettings,
  loggableConfig,
  numberFieldValue,
  pageNavigation,
  readDesktopConfig,
  settingsLogout,
  toConfigPayload,
} from "./desktopSettings";

const STORED = {
  api_url: "https://stream.example",
  local_server_port: 9100,
  obs_host: "10.0.0.5",
  obs_port: 4460,
  obs_password: "pw",
  minimize_to_tray: false,
  auto_check_updates: false,
};

describe("reading a get_config reply", () => {
  // [field changed in the reply, its value, the form field, what the form shows]
  it.each([
    ["api_url", "", "apiUrl", defaultDesktopSettings.apiUrl],
    ["api_url", null, "apiUrl", defaultDesktopSettings.apiUrl],
    ["api_url", undefined, "apiUrl", defaultDesktopSettings.apiUrl],
    ["api_url", " x ", "apiUrl", " x "],
    ["local_server_port", 0, "localServerPort", 8990],
    ["local_server_port", null, "localServerPort", 8990],
    ["local_server_port", 1, "localServerPort", 1],
    ["obs_host", "", "obsHost", "localhost"],
    ["obs_port", 0, "obsPort", 4455],
    ["obs_port", undefined, "obsPort", 4455],
    ["obs_password", "", "obsPassword", ""],
    ["obs_password", null, "obsPassword", ""],
    ["minimize_to_tray", false, "minimizeToTray", false],
    ["minimize_to_tray", null, "minimizeToTray", true],
    ["minimize_to_tray", undefined, "minimizeToTray", true],
    ["auto_check_updates", false, "autoCheckUpdates", false],
    ["auto_check_updates", true, "autoCheckUpdates", true],
    ["auto_check_updates", null, "autoCheckUpdates", true],
  ] as const)("%s = %j shows %s as %j", (key, value, field, shown) => {
    const reply: Record<string, unknown> = { ...STORED, [key]: value };
    if (value === undefined) delete reply[key];
    const form = readDesktopConfig(reply);
    expect(form[field]).toBe(shown);
    // the other fields keep the stored values
    const others = readDesktopConfig(STORED);
    expect({ ...form, [field]: others[field] }).toEqual(others);
  });

  it("keeps every stored value, false included", () => {
    expect(readDesktopConfig(STORED)).toEqual({
      apiUrl: "https://stream.example",
      localServerPort: 9100,
      obsHost: "10.0.0.5",
      obsPort: 4460,
      obsPassword: "pw",
      minimizeToTray: false,
      autoCheckUpdates: false,
    });
  });

  it("gives the defaults for an empty or missing reply", () => {
    expect(readDesktopConfig(null)).toEqual(defaultDesktopSettings);
    expect(readDesktopConfig({})).toEqual(defaultDesktopSettings);
    expect(defaultDesktopSettings.apiUrl).toBe(__BREVALON_BACKEND_URL__);
  });

  it("saves back what it read, and a stored empty api_url comes back as the base URL", () => {
    expect(toConfigPayload(readDesktopConfig(STORED))).toEqual(STORED);
    expect(toConfigPayload(readDesktopConfig({ ...STORED, api_url: "" })).api_url).toBe(__BREVALON_BACKEND_URL__);
  });

  it("sends the form untrimmed and unchecked", () => {
    const payload = toConfigPayload({ ...defaultDesktopSettings, obsHost: "  host ", localServerPort: 70000, obsPort: 0 });
    expect(payload).toMatchObject({ obs_host: "  host ", local_server_port: 70000, obs_port: 0 });
    expect(Object.keys(payload)).toEqual(Object.keys(STORED));
  });
});

describe("helpers", () => {
  it("logs a config without the OBS password", () => {
    const logged = loggableConfig(STORED);
    expect(logged).not.toHaveProperty("obs_password");
    expect(JSON.stringify(logged)).not.toContain('"pw"');
    expect(logged).toMatchObject({ obs_host: "10.0.0.5", api_url: STORED.api_url });
  });

  it.each([
    ["", 0],
    ["8990", 8990],
    ["1.5", 1.5],
    ["70000", 70000],
  ])("number field %j gives %j", (text, n) => expect(numberFieldValue(text)).toBe(n));
});

describe("settingsLogout", () => {
  afterEach(() => {
    delete window.__BREVALON__;
    vi.restoreAllMocks();
  });

  const LOGIN = ["token", "user", "twitch_username", "email", "twitch_avatar_url"];
  const LOGS = ["brevalon_debug_logs", "brevalon_api_logs", "brevalon_editor_logs"];

  it("clears the native token, then the login keys and the debug logs, then reloads on /login", async () => {
    const order: string[] = [];
    const invoke = vi.fn(async (cmd: string) => {
      order.push(cmd);
      return null;
    });
    window.__BREVALON__ = { invoke, listen: vi.fn(), metadata: { windowLabel: "main" } };
    for (const k of [...LOGIN, ...LOGS, "i18nextLng"]) localStorage.setItem(k, "x");
    const reload = vi.spyOn(pageNavigation, "reloadAt").mockImplementation(() => order.push("reload"));

    await settingsLogout();
    expect(order).toEqual(["clear_token", "reload"]);
    expect(reload).toHaveBeenCalledWith("/login");
    for (const k of [...LOGIN, ...LOGS]) expect(localStorage.getItem(k)).toBeNull();
    expect(localStorage.getItem("i18nextLng")).toBe("x");
  });

  it("changes nothing when the native token cannot be cleared", async () => {
    window.__BREVALON__ = {
      invoke: vi.fn().mockRejectedValue("store locked"),
      listen: vi.fn(),
      metadata: { windowLabel: "main" },
    };
    localStorage.setItem("token", "t");
    localStorage.setItem("brevalon_api_logs", "[]");
    const reload = vi.spyOn(pageNavigation, "reloadAt").mockImplementation(() => undefined);
    await expect(settingsLogout()).rejects.toBe("store locked");
    expect(localStorage.getItem("token")).toBe("t");
    expect(localStorage.getItem("brevalon_api_logs")).toBe("[]");
    expect(reload).not.toHaveBeenCalled();
  });
});
