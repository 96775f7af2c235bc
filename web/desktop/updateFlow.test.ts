import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const updater = vi.hoisted(() => ({ check: vi.fn() }));
vi.mock("./updater", () => updater);

import {
  initialUpdateState,
  runInstall,
  runStartupUpdateCheck,
  runUpdateCheck,
  useUpdateFlow,
  type UpdateState,
} from "./updateFlow";

function release(version: string, body?: string, install = vi.fn().mockResolvedValue(undefined)) {
  return { version, body, available: true, currentVersion: "0.0.2", rawJson: {}, downloadAndInstall: install };
}

/** A state holder like the hook's, recording every patch. */
function holder(start: Partial<UpdateState> = {}) {
  const h = { state: { ...initialUpdateState, ...start }, seen: [] as Partial<UpdateState>[] };
  const apply = (patch: Partial<UpdateState>) => {
    h.seen.push(patch);
    h.state = { ...h.state, ...patch };
  };
  return { h, apply };
}

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  updater.check.mockReset();
  errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  errors.mockRestore();
  delete window.__BREVALON__;
});

describe("release check", () => {
  it.each([
    ["automatic", "offers 1.2.0 with notes", release("1.2.0", "Fixes"), { updateStatus: "available", updateVersion: "1.2.0", updateNotes: "Fixes" }, false],
    ["manual", "offers 1.2.0 with notes", release("1.2.0", "Fixes"), { updateStatus: "available", updateVersion: "1.2.0", updateNotes: "Fixes" }, false],
    ["automatic", "offers a release without notes", release("1.3.0"), { updateStatus: "available", updateVersion: "1.3.0", updateNotes: "" }, false],
    ["automatic", "finds nothing", null, { updateStatus: "idle", updateVersion: null }, false],
    ["manual", "finds nothing", null, { updateStatus: "idle" }, false],
    ["automatic", "fails", new Error("offline"), { updateStatus: "error" }, false],
    ["manual", "fails", new Error("offline"), { updateStatus: "error" }, true],
  ] as const)("%s check that %s", async (mode, _what, result, expected, logged) => {
    if (result instanceof Error) updater.check.mockRejectedValue(result);
    else updater.check.mockResolvedValue(result);
    const { h, apply } = holder();

    const running = runUpdateCheck(apply, mode);
    expect(h.state.updateStatus).toBe("checking");
    await running;

    expect(h.state).toMatchObject(expected);
    expect(updater.check).toHaveBeenCalledWith();
    if (logged) expect(errors).toHaveBeenCalledWith("Update check failed:", result);
    else expect(errors).not.toHaveBeenCalled();
  });

  it("a check that finds nothing after an offer goes back to idle", async () => {
    updater.check.mockResolvedValue(null);
    const { h, apply } = holder({ updateStatus: "available", updateVersion: "1.2.0", updateNotes: "" });
    await runUpdateCheck(apply, "manual");
    expect(h.state.updateStatus).toBe("idle");
  });

  it("drops the result once its owner is gone", async () => {
    for (const outcome of [() => updater.check.mockResolvedValue(release("2.0.0")), () => updater.check.mockRejectedValue("x")]) {
      outcome();
      const { h, apply } = holder();
      await runUpdateCheck(apply, "automatic", () => false);
      expect(h.seen).toEqual([{ updateStatus: "checking" }]);
    }
  });
});

describe("install", () => {
  it("checks again and installs the fresh release; the flag stays set afterwards", async () => {
    const install = vi.fn().mockResolvedValue(undefined);
    updater.check.mockResolvedValue(release("1.2.1", "", install));
    const { h, apply } = holder({ updateStatus: "available", updateVersion: "1.2.0" });

    await runInstall(apply);
    expect(updater.check).toHaveBeenCalledTimes(1);
    expect(install).toHaveBeenCalledWith();
    expect(h.state.updateLoading).toBe(true);
    expect(h.seen).toEqual([{ updateLoading: true, updateError: null }, { updateInstalled: true }]);
  });

  it("stays installing and does nothing more when the release was withdrawn", async () => {
    updater.check.mockResolvedValue(null);
    const { h, apply } = holder({ updateStatus: "available", updateVersion: "1.2.0" });
    await runInstall(apply);
    expect(h.state).toMatchObject({ updateLoading: true, updateStatus: "available", updateVersion: "1.2.0", updateInstalled: false });
  });

  it.each([
    ["the fresh check", () => updater.check.mockRejectedValue(new Error("network down"))],
    [
      "download and install",
      () => updater.check.mockResolvedValue(release("1.2.0", "", vi.fn().mockRejectedValue(new Error("signature mismatch")))),
    ],
  ])("a failure of %s clears the flag, keeps its text and rejects with the error", async (_step, arrange) => {
    arrange();
    const { h, apply } = holder({ updateStatus: "available", updateError: "an earlier failure" });
    await expect(runInstall(apply)).rejects.toThrow(/network down|signature mismatch/);
    expect(h.seen).toEqual([
      { updateLoading: true, updateError: null },
      { updateLoading: false, updateError: expect.stringMatching(/^(network down|signature mismatch)$/) },
    ]);
    expect(h.state.updateInstalled).toBe(false);
    expect(h.state.updateStatus).toBe("available");
  });
});

describe("start-up check", () => {
  const shell = (reply: unknown) => {
    window.__BREVALON__ = {
      invoke: vi.fn(async () => reply),
      listen: vi.fn(),
      metadata: { windowLabel: "main" },
    };
  };

  it.each([
    [{ auto_check_updates: true }, 1],
    [{}, 1],
    [{ auto_check_updates: null }, 1],
    [{ auto_check_updates: false }, 0],
  ])("config %j makes %i check(s), whose result is dropped", async (reply, checks) => {
    shell(reply);
    updater.check.mockResolvedValue(release("9.9.9"));
    await runStartupUpdateCheck();
    expect(updater.check).toHaveBeenCalledTimes(checks);
    expect(errors).not.toHaveBeenCalled();
  });

  it("logs a failure outside the desktop and of the check itself", async () => {
    await runStartupUpdateCheck();
    expect(errors).toHaveBeenLastCalledWith("Startup update check failed:", expect.anything());
    expect(updater.check).not.toHaveBeenCalled();

    shell({ auto_check_updates: true });
    updater.check.mockRejectedValue("bad manifest");
    await runStartupUpdateCheck();
    expect(errors).toHaveBeenLastCalledWith("Startup update check failed:", "bad manifest");
    expect(errors).toHaveBeenCalledTimes(2);
  });
});

describe("useUpdateFlow", () => {
  it("drives a screen's state through check and install", async () => {
    const install = vi.fn(() => new Promise<void>(() => undefined));
    updater.check.mockResolvedValue(release("1.2.0", "Notes", install));
    const { result } = renderHook(() => useUpdateFlow());
    expect(result.current.updateStatus).toBe("idle");

    await act(() => result.current.manualCheck());
    expect(result.current).toMatchObject({ updateStatus: "available", updateVersion: "1.2.0", updateNotes: "Notes" });

    act(() => void result.current.install());
    expect(result.current.updateLoading).toBe(true);
    await act(async () => undefined);
    expect(install).toHaveBeenCalled();
  });
});
