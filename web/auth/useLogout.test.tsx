import { act, renderHook, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
const client = vi.hoisted(() => ({ apiClient: { post: vi.fn() } }));
vi.mock("react-hot-toast", () => ({ default: toast }));
vi.mock("../api/client", () => client);

import { LOGOUT_FAILED, LOGOUT_SUCCESS, useLogout } from "./useLogout";

const LOGIN = { token: "t", user: "{}", twitch_username: "n", email: "e", twitch_avatar_url: "a" };
const invoke = vi.fn();
const currentPath = () => screen.getByTestId("path").textContent;

function Probe() {
  return <span data-testid="path">{useLocation().pathname}</span>;
}
const wrapper = ({ children }: { children: ReactNode }) => (
  <MemoryRouter initialEntries={["/projects"]}>
    {children}
    <Routes>
      <Route path="*" element={<Probe />} />
    </Routes>
  </MemoryRouter>
);

beforeEach(() => {
  localStorage.clear();
  for (const [k, v] of Object.entries(LOGIN)) localStorage.setItem(k, v);
  localStorage.setItem("brevalon_api_logs", "[]");
  toast.success.mockReset();
  toast.error.mockReset();
  client.apiClient.post.mockReset().mockResolvedValue({ data: {} });
  invoke.mockReset().mockResolvedValue(null);
  window.__BREVALON__ = { invoke, listen: vi.fn(), metadata: { windowLabel: "main" } } as never;
});
afterEach(() => {
  delete window.__BREVALON__;
});

async function logout() {
  const { result } = renderHook(() => useLogout(), { wrapper });
  await act(() => result.current());
}

describe("useLogout", () => {
  it("clears both sides, reports success and goes to the login", async () => {
    client.apiClient.post.mockRejectedValue(new Error("offline")); // ignored
    await logout();
    expect(invoke).toHaveBeenCalledWith("clear_token", {});
    expect(client.apiClient.post).toHaveBeenCalledWith("/api/auth/logout");
    for (const key of Object.keys(LOGIN)) expect(localStorage.getItem(key)).toBeNull();
    expect(localStorage.getItem("brevalon_api_logs")).toBe("[]");
    expect(toast.success).toHaveBeenCalledWith(LOGOUT_SUCCESS);
    expect(currentPath()).toBe("/login");
  });

  it("a failing clear_token is reported and leaves the session as it was", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    invoke.mockRejectedValue("store write failed");
    await logout();
    expect(toast.error).toHaveBeenCalledWith(LOGOUT_FAILED);
    expect(toast.success).not.toHaveBeenCalled();
    expect(client.apiClient.post).not.toHaveBeenCalled();
    expect(localStorage.getItem("token")).toBe("t");
    expect(currentPath()).toBe("/projects");
  });

  it("outside the desktop needs no native call", async () => {
    delete window.__BREVALON__;
    await logout();
    expect(invoke).not.toHaveBeenCalled();
    expect(toast.success).toHaveBeenCalledWith(LOGOUT_SUCCESS);
  });
});
