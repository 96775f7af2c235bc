import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import type { i18n as I18n } from "i18next";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const updater = vi.hoisted(() => ({ check: vi.fn() }));
vi.mock("../desktop/updater", () => updater);
const api = vi.hoisted(() => ({ userApi: { updateSettings: vi.fn() } }));
vi.mock("../api/endpoints", () => api);

import { SettingsPage } from "./SettingsPage";
import { englishI18n, fakeShell, NATIVE_CONFIG, renderAt, type Handler } from "./settings/testSupport";

const USER = { id: "u1", email: "dev@example.com", role: "ADMIN", language: "en", createdAt: "2024-03-01T10:00:00Z", twitchUsername: "devstreamer" };

let i18n: I18n;
let handlers: Record<string, Handler>;
beforeAll(async () => {
  i18n = await englishI18n();
});
beforeEach(async () => {
  localStorage.clear();
  localStorage.setItem("user", JSON.stringify(USER));
  await i18n.changeLanguage("en");
  handlers = {
    get_config: () => NATIVE_CONFIG,
    get_server_status: () => ({ running: false, port: 8990 }),
    get_obs_status: () => ({ connected: false }),
    start_server: () => ({ running: true, port: 9100 }),
    stop_server: () => ({ running: false, port: 9100 }),
    load_player_settings: () => null,
    store_player_settings: () => null,
    set_config: () => null,
  };
  updater.check.mockReset().mockResolvedValue(null);
  api.userApi.updateSettings.mockReset().mockResolvedValue({ data: {} });
});
afterEach(() => {
  delete window.__BREVALON__;
});

const open = (hash: string) => renderAt(i18n, "/settings", hash, <SettingsPage />);
const tabNames = () => screen.getAllByRole("tab").map((t) => t.textContent);
const selectedTab = () => screen.getByRole("tab", { selected: true }).textContent;

describe("settings page", () => {
  it.each([
    [true, "#/settings?tab=about", "About"],
    [true, "#/settings?tab=integrations", "Integrations"],
    [false, "#/settings?tab=integrations", "Account"],
    [true, "#/settings?tab=bogus", "Account"],
    [false, "#/settings", "Account"],
  ])("desktop %s, %s opens %s", async (desktop, hash, expected) => {
    if (desktop) fakeShell(handlers);
    open(hash);
    await screen.findByRole("tablist");
    expect(tabNames()).toEqual(
      desktop ? ["Account", "General", "Player", "Integrations", "About"] : ["Account", "General", "Player", "About"],
    );
    expect(selectedTab()).toBe(expected);
    await act(async () => undefined);
  });

  it("asks to log in when there is no user", async () => {
    localStorage.removeItem("user");
    open("#/settings");
    await screen.findByText("Please log in to view settings.");
    expect(screen.queryByRole("tablist")).toBeNull();
  });

  it("choosing a tab writes it into the route's query", async () => {
    fakeShell(handlers);
    open("#/settings");
    fireEvent.click(await screen.findByRole("tab", { name: "Player" }));
    await waitFor(() => expect(window.location.hash).toBe("#/settings?tab=player"));
    expect(selectedTab()).toBe("Player");
    await screen.findByText("Resume last track");
  });

  it("the account tab shows the user and the role in sentence case", async () => {
    open("#/settings?tab=account");
    await screen.findByText("Twitch: devstreamer");
    expect(screen.getByText("Linked Twitch account")).toBeTruthy();
    expect(screen.getByText("Admin")).toBeTruthy();
    expect(screen.getByText("dev@example.com")).toBeTruthy();
  });
});

describe("player tab", () => {
  it("turning resume off turns auto-play off and disables it, and saves both at once", async () => {
    const { calls } = fakeShell({
      ...handlers,
      load_player_settings: () => ({ resume_playback_on_startup: true, auto_play_on_resume: true, restore_queue_on_startup: false }),
    });
    open("#/settings?tab=player");
    const resume = await screen.findByRole("switch", { name: "Resume last track" });
    const autoPlay = screen.getByRole("switch", { name: "Auto-play when resuming" });
    expect(autoPlay.getAttribute("aria-checked")).toBe("true");

    fireEvent.click(resume);
    await waitFor(() => expect(calls.some(([c]) => c === "store_player_settings")).toBe(true));
    expect(calls.filter(([c]) => c === "store_player_settings")).toEqual([
      ["store_player_settings", { payload: { resume_playback_on_startup: false, auto_play_on_resume: false, restore_queue_on_startup: false } }],
    ]);
    expect(autoPlay.getAttribute("aria-checked")).toBe("false");
    expect((autoPlay as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(autoPlay);
    expect(calls.filter(([c]) => c === "store_player_settings")).toHaveLength(1);
  });
});

describe("integrations tab", () => {
  it("starts the server on the saved port and shows its status", async () => {
    const { calls } = fakeShell(handlers);
    open("#/settings?tab=integrations");
    await screen.findByRole("img", { name: "Server stopped" });
    const port = screen.getByLabelText("Local server port") as HTMLInputElement;
    expect(port.value).toBe("9100");
    fireEvent.change(port, { target: { value: "12000" } });

    fireEvent.click(screen.getByRole("button", { name: "Start Server" }));
    await screen.findByRole("img", { name: "Server running on port 9100" });
    expect(calls.filter(([c]) => c === "start_server")).toEqual([["start_server", {}]]);
    expect(screen.getByRole("button", { name: "Stop Server" })).toBeTruthy();
  });

  it("shows why OBS refused the connection, and nothing of the password", async () => {
    handlers.connect_obs = () => Promise.reject("Failed to connect to OBS: authentication failed (wrong password)");
    fakeShell(handlers);
    open("#/settings?tab=integrations");
    await waitFor(() => expect((screen.getByLabelText("Host") as HTMLInputElement).value).toBe("obs.lan"));
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe("OBS connection failed: Failed to connect to OBS: authentication failed (wrong password)");
    expect(alert.textContent).not.toContain(NATIVE_CONFIG.obs_password);
    expect(screen.getByRole("img", { name: "OBS WebSocket disconnected" })).toBeTruthy();
  });

  it("lets nothing be edited before the stored values arrive, so they cannot overwrite an edit", async () => {
    let answer!: (v: unknown) => void;
    handlers.get_config = () => new Promise((r) => (answer = r));
    fakeShell(handlers);
    open("#/settings?tab=integrations");
    const fields = [await screen.findByLabelText("Host"), screen.getByLabelText("Password"), screen.getByRole("switch", { name: "Minimize to tray" })];
    expect(fields.map((f) => (f as HTMLInputElement).disabled)).toEqual([true, true, true]);
    await act(async () => answer(NATIVE_CONFIG));
    expect(fields.map((f) => (f as HTMLInputElement).disabled)).toEqual([false, false, false]);
    expect((screen.getByLabelText("Host") as HTMLInputElement).value).toBe("obs.lan");
  });

  it("says when the stored settings could not be read and offers no save of the defaults", async () => {
    handlers.get_config = () => Promise.reject("store error");
    const { calls } = fakeShell(handlers);
    open("#/settings?tab=integrations");
    expect((await screen.findByRole("alert")).textContent).toBe("Could not read the stored settings: store error");
    expect((screen.getByRole("button", { name: "Save Settings" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByLabelText("Host") as HTMLInputElement).disabled).toBe(true);
    expect(calls.some(([c]) => c === "set_config")).toBe(false);
  });

  it("saves all seven values and labels the button for a moment", async () => {
    const { calls } = fakeShell(handlers);
    open("#/settings?tab=integrations");
    const host = await screen.findByLabelText("Host");
    await waitFor(() => expect((host as HTMLInputElement).value).toBe("obs.lan"));
    fireEvent.change(host, { target: { value: "studio-pc" } });
    fireEvent.click(screen.getByRole("switch", { name: "Minimize to tray" }));
    fireEvent.click(screen.getByRole("button", { name: "Save Settings" }));
    await screen.findByRole("button", { name: "Saved!" });
    expect(calls.filter(([c]) => c === "set_config")).toEqual([
      ["set_config", { payload: { ...NATIVE_CONFIG, obs_host: "studio-pc", minimize_to_tray: false } }],
    ]);
  });
});

describe("general tab", () => {
  it("switches the language, tells the backend and updates the stored user", async () => {
    open("#/settings?tab=general");
    fireEvent.click(await screen.findByRole("button", { name: "Deutsch" }));
    await waitFor(() => expect(api.userApi.updateSettings).toHaveBeenCalledWith({ language: "de" }));
    expect(i18n.language).toBe("de");
    await waitFor(() => expect(JSON.parse(localStorage.getItem("user")!).language).toBe("de"));
  });

  it("keeps the stored user when the backend refuses", async () => {
    api.userApi.updateSettings.mockRejectedValue(new Error("500"));
    open("#/settings?tab=general");
    fireEvent.click(await screen.findByRole("button", { name: "Deutsch" }));
    await waitFor(() => expect(api.userApi.updateSettings).toHaveBeenCalled());
    await act(async () => undefined);
    expect(i18n.language).toBe("de");
    expect(JSON.parse(localStorage.getItem("user")!).language).toBe("en");
  });

  it("offers no theme button that can be pressed", async () => {
    open("#/settings?tab=general");
    for (const name of ["Light", "Dark", "System"]) {
      expect((await screen.findByRole("button", { name })).hasAttribute("disabled")).toBe(true);
    }
  });
});

describe("about tab", () => {
  it("links the website into a new browsing context and shows the update block in the desktop", async () => {
    fakeShell(handlers);
    open("#/settings?tab=about");
    const link = await screen.findByRole("link", { name: "Website" });
    expect(link.getAttribute("href")).toBe(__BREVALON_BACKEND_URL__);
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
    expect(screen.getByText(`Current Version: ${__BREVALON_VERSION__}`)).toBeTruthy();
    // the automatic check is off in this config
    expect(screen.getByText("No updates available.")).toBeTruthy();
    expect(updater.check).not.toHaveBeenCalled();
  });

  it("has no version row and no update block outside the desktop", async () => {
    open("#/settings?tab=about");
    await screen.findByRole("link", { name: "Website" });
    expect(screen.queryByText("App Updates")).toBeNull();
    expect(screen.queryByText("Version")).toBeNull();
  });
});
