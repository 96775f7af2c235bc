import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeShell } from "../pages/settings/testSupport";
import { readPageToken, removePageToken, restorePageToken, writePageToken } from "./pageToken";

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__BREVALON__;
  vi.restoreAllMocks();
});

describe("the page's copy of the login token", () => {
  it("stays out of local storage (persisted in clear on disk) inside the desktop", () => {
    fakeShell({});
    writePageToken("t1");
    expect(readPageToken()).toBe("t1");
    expect(sessionStorage.getItem("token")).toBe("t1");
    expect(localStorage.getItem("token")).toBeNull();
    removePageToken();
    expect(readPageToken()).toBeNull();
  });

  it("lives in local storage in a plain browser", () => {
    writePageToken("t2");
    expect(localStorage.getItem("token")).toBe("t2");
    removePageToken();
    expect(localStorage.getItem("token")).toBeNull();
  });

  it.each([
    // [native store, clear copy of an earlier version, page copy after start, stored natively]
    ["native", null, "native", []],
    ["native", "old", "native", []],
    [null, "old", "old", [["store_token", { token: "old" }]]],
    [null, null, null, []],
  ])("start-up with native %j and an old clear copy %j keeps %j", async (native, legacy, kept, stores) => {
    if (legacy) localStorage.setItem("token", legacy);
    const shell = fakeShell({ get_token: () => native, store_token: () => null });
    await restorePageToken();
    expect(readPageToken()).toBe(kept);
    expect(localStorage.getItem("token")).toBeNull();
    expect(shell.calls.filter(([cmd]) => cmd === "store_token")).toEqual(stores);
  });

  it("never writes the token to the console", async () => {
    fakeShell({ get_token: () => "secret-token" });
    await restorePageToken();
    const lines = [...vi.mocked(console.log).mock.calls, ...vi.mocked(console.error).mock.calls].flat().map(String);
    expect(lines.join("\n")).not.toContain("secret-token");
  });
});
