import { fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TOKEN_MARKER } from "../auth/session";
import { DebugLogsPage } from "./DebugLogsPage";

const writeText = vi.fn(async (_text: string) => undefined);

function show() {
  render(
    <MemoryRouter>
      <DebugLogsPage />
    </MemoryRouter>,
  );
}
const heading = (start: string) => screen.getByRole("heading", { name: new RegExp(`^${start.replace(/[/()]/g, "\\$&")} \\(\\d+\\)$`) });

beforeEach(() => {
  localStorage.clear();
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  writeText.mockClear();
});
afterEach(() => {
  Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
});

describe("DebugLogsPage", () => {
  it.each([
    ["absent", null, 0],
    ["a JSON object", '{"0":"line"}', 0],
    ["text that is not JSON", "[broken", 0],
    ["a JSON text", '"one line"', 0],
    ["a list of two lines", '["[10:00] a","[10:01] b"]', 2],
  ])("a ring holding %s (%j) counts %i lines", (_what, stored, count) => {
    for (const key of ["brevalon_debug_logs", "brevalon_api_logs", "brevalon_editor_logs"]) {
      if (stored !== null) localStorage.setItem(key, stored);
    }
    show();
    expect(heading("OAuth / Login Logs").textContent).toBe(`OAuth / Login Logs (${count})`);
    expect(heading("API Logs").textContent).toBe(`API Logs (${count})`);
    expect(heading("Editor / Asset Logs").textContent).toBe(`Editor / Asset Logs (${count})`);
  });

  it("Clear All empties the three rings and keeps the login keys", () => {
    const login = { token: "secret-token", user: '{"id":"u"}', twitch_username: "n", email: "e@x", twitch_avatar_url: "a" };
    for (const [k, v] of Object.entries(login)) localStorage.setItem(k, v);
    for (const key of ["brevalon_debug_logs", "brevalon_api_logs", "brevalon_editor_logs"]) localStorage.setItem(key, '["x"]');
    show();
    expect(heading("API Logs").textContent).toBe("API Logs (1)");
    fireEvent.click(screen.getByRole("button", { name: "Clear All" }));
    for (const key of ["brevalon_debug_logs", "brevalon_api_logs", "brevalon_editor_logs"]) expect(localStorage.getItem(key)).toBeNull();
    for (const [k, v] of Object.entries(login)) expect(localStorage.getItem(k)).toBe(v);
    expect(heading("API Logs").textContent).toBe("API Logs (0)");
  });

  it("shows a stored token only as the marker, absent keys as null", () => {
    localStorage.setItem("token", "secret-token-value");
    localStorage.setItem("twitch_username", "streamer");
    show();
    expect(document.body.textContent).not.toContain("secret-token-value");
    const row = (key: string) => screen.getByText(`${key}:`).parentElement!.textContent;
    expect(row("token")).toBe(`token:${TOKEN_MARKER}`);
    expect(row("twitch_username")).toBe("twitch_username:streamer");
    expect(row("email")).toBe("email:null");
  });

  it("Copy All writes the three rings under their headings, one line each", () => {
    localStorage.setItem("brevalon_debug_logs", '["o1","o2"]');
    localStorage.setItem("brevalon_api_logs", '["a1"]');
    localStorage.setItem("brevalon_editor_logs", '["e1"]');
    show();
    fireEvent.click(screen.getByRole("button", { name: "Copy All" }));
    expect(writeText).toHaveBeenCalledWith(
      ["=== OAuth Logs ===", "o1", "o2", "=== API Logs ===", "a1", "=== Editor / Asset Logs ===", "e1"].join("\n"),
    );
  });
});
