import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import type { i18n as I18n } from "i18next";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const updater = vi.hoisted(() => ({ check: vi.fn() }));
vi.mock("../desktop/updater", () => updater);

import { pageNavigation } from "../desktop/desktopSettings";
import { DesktopSettings } from "./DesktopSettings";
import { englishI18n, fakeShell, NATIVE_CONFIG, renderAt, type Handler } from "./settings/testSupport";

let i18n: I18n;
let handlers: Record<string, Handler>;
let logs: ReturnType<typeof vi.spyOn>;
let errors: ReturnType<typeof vi.spyOn>;

beforeAll(async () => {
  i18n = await englishI18n();
});
beforeEach(() => {
  handlers = {
    get_config: () => NATIVE_CONFIG,
    get_server_status: () => ({ running: true, port: 8990 }),
    set_config: () => null,
    start_server: () => ({ running: true, port: 9100 }),
    stop_server: () => ({ running: false, port: 8990 }),
    clear_token: () => null,
  };
  updater.check.mockReset().mockResolvedValue(null);
  logs = vi.spyOn(console, "log").mockImplementation(() => undefined);
  errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
  delete window.__BREVALON__;
});

const open = () => renderAt(i18n, "/desktop-settings", "#/desktop-settings", <DesktopSettings />);
const alertText = () => screen.findByRole("alert").then((el) => el.textContent);
const logged = () => logs.mock.calls.map((args: unknown[]) => args.map((a) => (typeof a === "string" ? a : JSON.stringify(a))).join(" "));

describe("desktop settings page", () => {
  it("loads, logs the config without the OBS password and fills all seven fields", async () => {
    fakeShell({ ...handlers, get_config: () => ({ ...NATIVE_CONFIG, api_url: "", auto_check_updates: true }) });
    open();
    await screen.findByText("Running on port 8990");
    expect((screen.getByLabelText("API Domain") as HTMLInputElement).value).toBe(__BREVALON_BACKEND_URL__);
    expect((screen.getByLabelText("Password") as HTMLInputElement).value).toBe("hunter2");
    expect(screen.getByRole("switch", { name: "Check for updates automatically" }).getAttribute("aria-checked")).toBe("true");
    // the page checks only on request
    expect(updater.check).not.toHaveBeenCalled();

    const lines = logged();
    expect(lines[0]).toBe("[DesktopSettings] Loading config...");
    const configLine = lines.find((l: string) => l.startsWith("[DesktopSettings] Config loaded:"));
    expect(configLine).toContain('"obs_host":"obs.lan"');
    expect(lines.join("\n")).not.toContain("hunter2");
    expect(lines).toContain("[DesktopSettings] Rendering App Updates section");
    expect(screen.getByText("Tray icon actions: Click to show/hide, double-click to toggle, right-click for menu.")).toBeTruthy();
  });

  it("shows the load error outside the desktop", async () => {
    open();
    expect(await alertText()).toMatch(/^Failed to load config: .+/);
    expect(errors).toHaveBeenCalledWith("[DesktopSettings] Failed to load config:", expect.anything());
  });

  it("saves all seven values, the switch included", async () => {
    const { calls } = fakeShell(handlers);
    open();
    const auto = await screen.findByRole("switch", { name: "Check for updates automatically" });
    fireEvent.click(auto);
    fireEvent.change(screen.getByLabelText("API Domain"), { target: { value: "https://other.example" } });
    fireEvent.click(screen.getByRole("button", { name: "Save Settings" }));
    await screen.findByRole("button", { name: "Saved!" });
    expect(calls.filter(([c]) => c === "set_config")).toEqual([
      ["set_config", { payload: { ...NATIVE_CONFIG, api_url: "https://other.example", auto_check_updates: true } }],
    ]);
  });

  it.each([
    ["save", "set_config", "Save Settings", "Failed to save config: "],
    ["stop", "stop_server", "Stop Server", "Failed to stop server: "],
    ["logout", "clear_token", "Logout & Clear Data", "Failed to logout: "],
  ])("a failed %s replaces the page with its error", async (_what, cmd, buttonName, prefix) => {
    const reload = vi.spyOn(pageNavigation, "reloadAt").mockImplementation(() => undefined);
    const reason = `${cmd}: the store file is read-only`;
    fakeShell({ ...handlers, [cmd]: () => Promise.reject(reason) });
    open();
    fireEvent.click(await screen.findByRole("button", { name: buttonName }));
    expect(await alertText()).toBe(prefix + reason);
    expect(screen.queryByRole("button")).toBeNull();
    expect(reload).not.toHaveBeenCalled();
  });

  it("starts the stopped server and takes the reported port", async () => {
    fakeShell({ ...handlers, get_server_status: () => ({ running: false, port: 8990 }) });
    open();
    await screen.findByText("Stopped");
    fireEvent.click(screen.getByRole("button", { name: "Start Server" }));
    await screen.findByText("Running on port 9100");
  });

  it("shows an install failure as the page's error; a failed check only as the status line", async () => {
    const install = vi.fn().mockRejectedValue(new Error("signature verification failed"));
    updater.check
      .mockRejectedValueOnce(new Error("offline"))
      .mockResolvedValue({ version: "0.0.3", body: "", downloadAndInstall: install });
    fakeShell(handlers);
    open();
    fireEvent.click(await screen.findByRole("button", { name: "Check Now" }));
    await screen.findByText("Failed to check for updates.");
    expect(errors).toHaveBeenCalledWith("Update check failed:", expect.objectContaining({ message: "offline" }));

    fireEvent.click(screen.getByRole("button", { name: "Check Now" }));
    fireEvent.click(await screen.findByRole("button", { name: "Install Update" }));
    expect(await alertText()).toBe("Failed to install update: signature verification failed");
    expect(install).toHaveBeenCalledTimes(1);
  });

  it("logs out: native token, login keys, reload on /login", async () => {
    const reload = vi.spyOn(pageNavigation, "reloadAt").mockImplementation(() => undefined);
    localStorage.setItem("token", "t");
    fakeShell(handlers);
    open();
    fireEvent.click(await screen.findByRole("button", { name: "Logout & Clear Data" }));
    await waitFor(() => expect(reload).toHaveBeenCalledWith("/login"));
    expect(localStorage.getItem("token")).toBeNull();
    await act(async () => undefined);
  });
});
