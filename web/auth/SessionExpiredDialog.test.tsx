import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
vi.mock("react-hot-toast", () => ({ default: toast }));

import { fakeShell } from "../pages/settings/testSupport";
import { LOGIN_KEYS } from "./session";
import { SessionExpiredDialog } from "./SessionExpiredDialog";
import { clearSessionExpiry, useSessionExpiry } from "./sessionExpiry";

function show() {
  const client = new QueryClient();
  client.setQueryData(["projects"], []);
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={["/projects"]}>
        <Routes>
          <Route path="/projects" element={<p>projects screen</p>} />
          <Route path="/login" element={<p>login screen</p>} />
        </Routes>
        <SessionExpiredDialog />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return client;
}

beforeEach(() => {
  clearSessionExpiry();
  for (const key of LOGIN_KEYS) localStorage.setItem(key, "x");
});
afterEach(() => {
  delete window.__BREVALON__;
  vi.restoreAllMocks();
});

describe("SessionExpiredDialog", () => {
  it("says the login expired; logging in again removes it on both sides and opens the login screen", async () => {
    const shell = fakeShell({ clear_token: () => null });
    const client = show();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    act(() => useSessionExpiry.setState({ expired: true }));
    const dialog = await screen.findByRole("alertdialog", { name: "sessionExpiredTitle" });
    // Escape does not hide it: behind it every screen would only show errors.
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.getByRole("alertdialog")).toBe(dialog);

    fireEvent.click(screen.getByRole("button", { name: "loginAgain" }));
    await screen.findByText("login screen");
    expect(shell.calls.map(([cmd]) => cmd)).toEqual(["clear_token"]);
    for (const key of LOGIN_KEYS) expect(localStorage.getItem(key)).toBeNull();
    expect(client.getQueryData(["projects"])).toBeUndefined();
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  });

  it("stays when the native token cannot be removed, and says so", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    fakeShell({ clear_token: () => Promise.reject("store is read-only") });
    show();
    act(() => useSessionExpiry.setState({ expired: true }));
    fireEvent.click(await screen.findByRole("button", { name: "loginAgain" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalled());
    expect(screen.getByText("projects screen")).toBeTruthy();
    expect(localStorage.getItem("token")).toBe("x");
    expect(screen.getByRole("alertdialog")).toBeTruthy();
  });
});
