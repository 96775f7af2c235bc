import { act, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const api = vi.hoisted(() => ({ authApi: { getCurrentUser: vi.fn() } }));
vi.mock("../api/endpoints", () => api);

import { writePageToken } from "./pageToken";
import { TOKEN_MARKER } from "./session";
import { AuthCallback } from "./AuthCallback";
import { ProtectedRoute } from "./ProtectedRoute";
import { LoginPage } from "../pages/LoginPage";

function Where() {
  const { pathname, search } = useLocation();
  return <output data-testid="where">{pathname + search}</output>;
}

function show(path: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/login" element={<p>login screen</p>} />
        <Route path="/projects" element={<p>projects screen</p>} />
        <Route path="/auth/callback" element={<AuthCallback />} />
        <Route
          path="/"
          element={
            <ProtectedRoute>
              <p>protected screen</p>
            </ProtectedRoute>
          }
        />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}
const where = () => screen.getByTestId("where").textContent;
const settle = () => act(async () => undefined);
const inDesktop = () => {
  window.__BREVALON__ = { invoke: vi.fn(), listen: vi.fn(), metadata: { windowLabel: "main" } } as never;
};

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  api.authApi.getCurrentUser.mockReset();
});
afterEach(() => {
  delete window.__BREVALON__;
});

describe("ProtectedRoute", () => {
  it("in the desktop a stored token lets the user in without asking the backend", async () => {
    inDesktop();
    writePageToken("expired-maybe");
    show("/");
    await settle();
    expect(screen.getByText("protected screen")).toBeTruthy();
    expect(api.authApi.getCurrentUser).not.toHaveBeenCalled();
  });

  it.each([
    ["in the desktop without a token", true, null],
    ["in a browser, even with a token", false, "t"],
  ])("%s it asks the backend: an answer lets the user in, a failure goes to the login", async (_what, desktop, token) => {
    if (desktop) inDesktop();
    if (token) writePageToken(token);
    api.authApi.getCurrentUser.mockResolvedValueOnce({ data: { user: { id: "u" } } });
    show("/");
    expect(screen.queryByText("protected screen")).toBeNull(); // a spinner while it asks
    await settle();
    expect(screen.getByText("protected screen")).toBeTruthy();
    expect(api.authApi.getCurrentUser).toHaveBeenCalledTimes(1);
  });

  it("a failed check replaces the entry with the login", async () => {
    api.authApi.getCurrentUser.mockRejectedValue(new Error("HTTP 401"));
    show("/");
    await settle();
    expect(where()).toBe("/login");
    expect(screen.getByText("login screen")).toBeTruthy();
  });
});

describe("AuthCallback", () => {
  it("stores the backend's user and the Twitch name, then goes to the projects", async () => {
    api.authApi.getCurrentUser.mockResolvedValue({ data: { user: { id: "u1", email: "a@b.c" } } });
    show("/auth/callback?twitch_username=streamer");
    expect(screen.getByText("Logging in with Twitch...")).toBeTruthy();
    await settle();
    expect(where()).toBe("/projects");
    expect(JSON.parse(localStorage.getItem("user")!)).toEqual({ id: "u1", email: "a@b.c" });
    expect(localStorage.getItem("twitch_username")).toBe("streamer");
  });

  it("without the parameter stores no Twitch name", async () => {
    api.authApi.getCurrentUser.mockResolvedValue({ data: { user: { id: "u1" } } });
    show("/auth/callback");
    await settle();
    expect(where()).toBe("/projects");
    expect(localStorage.getItem("twitch_username")).toBeNull();
  });

  it("a failed check goes to the login and stores nothing", async () => {
    api.authApi.getCurrentUser.mockRejectedValue(new Error("HTTP 401"));
    show("/auth/callback?twitch_username=streamer");
    await settle();
    expect(where()).toBe("/login");
    expect(localStorage.getItem("user")).toBeNull();
    expect(localStorage.getItem("twitch_username")).toBeNull();
  });
});

describe("LoginPage debug panel", () => {
  it.each([
    ["a stored token shows only the marker", "secret-token-123", TOKEN_MARKER],
    ["no token shows null", null, "null"],
  ])("%s", (_what, token, shown) => {
    inDesktop();
    if (token) writePageToken(token);
    render(
      <MemoryRouter>
        <LoginPage />
      </MemoryRouter>,
    );
    const row = screen.getByText(/localStorageToken/).parentElement!;
    expect(row.textContent).toContain(shown);
    expect(document.body.textContent).not.toContain("secret-token-123");
  });
});
