import { describe, expect, it, vi } from "vitest";

vi.mock("../api/client", () => ({ getApiBaseUrl: () => "https://backend.test" }));

import { overlayTotal } from "../hooks/projects";
import { overlayViewerUrl, settingsWithTwitchId } from "./projectActions";

describe("project helpers", () => {
  it.each<[Record<string, unknown> | undefined, string, Record<string, unknown>]>([
    [undefined, "123", { twitchUserId: "123" }],
    [{ twitchUserId: "1", other: true }, "", { other: true }],
    [{ other: 1 }, "9", { other: 1, twitchUserId: "9" }],
  ])("settings %j with field %j become %j", (current, field, expected) => {
    expect(settingsWithTwitchId(current, field)).toEqual(expected);
    if (current) expect(current).not.toBe(settingsWithTwitchId(current, field));
  });

  it("viewer pages live on the backend, not on the page's own origin", () => {
    expect(overlayViewerUrl("o 1")).toBe("https://backend.test/api/overlays/o%201/live");
    expect(overlayViewerUrl("o1", "static")).toBe("https://backend.test/api/overlays/o1/static");
  });

  it("a project without overlays adds nothing to the total", () => {
    const p = (overlays?: unknown[]) => ({ id: "x", name: "x", createdAt: "", updatedAt: "", overlays }) as never;
    expect(overlayTotal([p([{}, {}]), p(undefined), p([{}])])).toBe(3);
    expect(overlayTotal(undefined)).toBe(0);
  });
});
