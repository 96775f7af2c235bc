import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ fetch: vi.fn() }));
const commands = vi.hoisted(() => ({ storeToken: vi.fn() }));
const opener = vi.hoisted(() => ({ open: vi.fn() }));
vi.mock("../desktop/http", () => bridge);
vi.mock("../desktop/commands", () => commands);
vi.mock("../desktop/opener", () => opener);

import { getApiBaseUrl } from "../api/client";
import { POLL_ATTEMPTS, runDesktopLogin, type LoginUi } from "./desktopLogin";

const SESSION = "0123456789abcdef-session";
const TOKEN = "tok-SECRET-value";

function makeUi() {
  const lines: string[] = [];
  const ui = {
    t: (key: string) => `t:${key}`,
    language: "en",
    setStatus: vi.fn(),
    setMessage: vi.fn(),
    refreshToken: vi.fn(),
    log: (line: string) => lines.push(line),
    navigate: vi.fn(),
    reload: vi.fn(),
  } satisfies LoginUi;
  return { ui, lines };
}

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  vi.spyOn(crypto, "randomUUID").mockReturnValue(SESSION as `${string}-${string}-${string}-${string}-${string}`);
  opener.open.mockReset().mockResolvedValue(undefined);
  commands.storeToken.mockReset().mockResolvedValue(null);
  bridge.fetch.mockReset().mockImplementation(async () => json({ found: false }));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("desktop login", () => {
  it("opens the login page with the full id but logs only its first 8 characters", async () => {
    const { ui, lines } = makeUi();
    void runDesktopLogin(ui);
    await vi.advanceTimersByTimeAsync(0);
    expect(opener.open).toHaveBeenCalledWith(`${getApiBaseUrl()}/api/twitch/auth?desktop=true&session_id=${SESSION}`);
    expect(ui.setStatus).toHaveBeenCalledWith("polling");
    expect(ui.setMessage).toHaveBeenCalledWith("t:browserOpened");
    expect(lines).toEqual([
      "session_id=01234567...",
      `Opening ${getApiBaseUrl()}/api/twitch/auth?desktop=true&session_id=01234567...`,
      "Shell plugin loaded, opening browser...",
      "Browser opened",
    ]);
  });

  it("polls first after 2 s, never overlapping, and times out after 150 attempts", async () => {
    const { ui, lines } = makeUi();
    let inFlight = 0;
    let maxInFlight = 0;
    bridge.fetch.mockImplementation(async () => {
      maxInFlight = Math.max(maxInFlight, ++inFlight);
      await new Promise((r) => setTimeout(r, 5000)); // a slow backend
      inFlight--;
      return json({ found: false });
    });
    const done = runDesktopLogin(ui);
    await vi.advanceTimersByTimeAsync(1999);
    expect(bridge.fetch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.fetch).toHaveBeenCalledTimes(1);
    expect(bridge.fetch.mock.calls[0][0]).toBe(`${getApiBaseUrl()}/api/twitch/token-poll?session_id=${SESSION}`);
    await vi.advanceTimersByTimeAsync(7000); // 5 s answer + 2 s wait
    expect(bridge.fetch).toHaveBeenCalledTimes(2);

    await vi.advanceTimersByTimeAsync(POLL_ATTEMPTS * 7000);
    await done;
    expect(bridge.fetch).toHaveBeenCalledTimes(150);
    expect(maxInFlight).toBe(1);
    expect(ui.setStatus).toHaveBeenLastCalledWith("idle");
    expect(ui.setMessage).toHaveBeenLastCalledWith("t:timeoutError");
    expect(lines).toContain("Attempt 150/150");
    expect(lines.at(-1)).toBe("Timeout after 150 attempts");
    expect(lines.filter((l) => l.startsWith("Polling "))[0]).toBe("Polling 01234567...");
  });

  it.each([
    ["found with an empty token", () => json({ found: true, token: "" }), ["found=true", "Token not yet available"]],
    ["an error status", () => json({}, 500), ["HTTP 500", "ERROR: HTTP 500"]],
    ["a body that is not JSON", () => new Response("<html>"), ["HTTP 200"]],
    ["a failed request", () => Promise.reject(new Error("refused")), ["FETCH ERR: refused"]],
  ])("%s is no success and the loop goes on", async (_name, answer, expected) => {
    const { ui, lines } = makeUi();
    bridge.fetch.mockImplementationOnce(answer);
    void runDesktopLogin(ui);
    await vi.advanceTimersByTimeAsync(4000);
    expect(bridge.fetch).toHaveBeenCalledTimes(2);
    for (const line of expected) expect(lines).toContain(line);
    expect(ui.navigate).not.toHaveBeenCalled();
    expect(localStorage.getItem("token")).toBeNull();
  });

  it("a found token is kept on both sides, then the app goes to the projects", async () => {
    const { ui, lines } = makeUi();
    bridge.fetch.mockResolvedValueOnce(
      json({ found: true, token: TOKEN, user_id: "u1", twitch_username: "streamer", email: "s@example.com" }),
    );
    window.location.hash = "#/projects";
    const done = runDesktopLogin(ui);
    await vi.advanceTimersByTimeAsync(2000);
    await done;

    expect(localStorage.getItem("token")).toBe(TOKEN);
    expect(localStorage.getItem("twitch_username")).toBe("streamer");
    expect(localStorage.getItem("email")).toBe("s@example.com");
    expect(localStorage.getItem("twitch_avatar_url")).toBeNull();
    expect(JSON.parse(localStorage.getItem("user")!)).toMatchObject({
      id: "u1",
      email: "s@example.com",
      role: "USER",
      // the language in use, so that the language follow-up does not switch to German
      language: "en",
      twitchUsername: "streamer",
    });
    expect(commands.storeToken).toHaveBeenCalledWith(TOKEN);
    expect(ui.setStatus).toHaveBeenLastCalledWith("success");
    expect(ui.setMessage).toHaveBeenLastCalledWith("t:tokenReceived");
    expect(ui.navigate).toHaveBeenCalledWith("/projects");
    expect(bridge.fetch).toHaveBeenCalledTimes(1);

    await vi.advanceTimersByTimeAsync(1000);
    expect(lines.at(-1)).toBe("After navigate: hash=#/projects");
    expect(ui.reload).not.toHaveBeenCalled();
    expect(lines.join("\n")).not.toContain(TOKEN);
    expect(lines.join("\n")).not.toContain(SESSION);
  });

  it("a reply without user id or e-mail stores the defaults; a failing native store does not stop it", async () => {
    const { ui, lines } = makeUi();
    commands.storeToken.mockRejectedValue("store is locked");
    bridge.fetch.mockResolvedValueOnce(json({ found: true, token: TOKEN, twitch_username: "streamer" }));
    window.location.hash = "#/login";
    void runDesktopLogin(ui);
    await vi.advanceTimersByTimeAsync(3000);
    const user = JSON.parse(localStorage.getItem("user")!);
    expect(user.id).toBe("desktop-user");
    expect(user.email).toMatch(/^streamer@[^@]+$/);
    expect(lines).toContain("Native token store FAILED: store is locked");
    expect(ui.navigate).toHaveBeenCalledWith("/projects");
    expect(lines).toContain("Reloading as fallback...");
    expect(ui.reload).toHaveBeenCalledTimes(1);
  });

  it("a browser that cannot be opened ends the attempt", async () => {
    const { ui, lines } = makeUi();
    opener.open.mockRejectedValue(new Error("no handler"));
    await runDesktopLogin(ui);
    expect(lines.at(-1)).toBe("Browser open ERR: no handler");
    expect(ui.setStatus).toHaveBeenLastCalledWith("idle");
    expect(ui.setMessage).toHaveBeenLastCalledWith("t:browserOpenError");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(bridge.fetch).not.toHaveBeenCalled();
  });
});
