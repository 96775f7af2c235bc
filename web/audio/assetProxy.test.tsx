import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ fetch: vi.fn() }));
vi.mock("../desktop/core", () => ({ isDesktop: () => true }));
vi.mock("../desktop/http", () => bridge);
vi.mock("../api/client", () => ({ getApiBaseUrl: () => "https://backend.test" }));

import { useAssetFileUrl, useAssetUrl } from "./assetProxy";

const gates = new Map<string, () => void>();
beforeEach(() => {
  let n = 0;
  bridge.fetch.mockClear();
  vi.spyOn(URL, "createObjectURL").mockImplementation(() => `blob:${++n}`);
  vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
  bridge.fetch.mockImplementation(
    (url: string) =>
      new Promise((resolve) =>
        gates.set(url.split("/")[5], () =>
          resolve({ ok: true, status: 200, headers: { get: () => null }, blob: async () => new Blob(["x"]) }),
        ),
      ),
  );
});
afterEach(() => {
  gates.clear();
  vi.restoreAllMocks();
});

describe("useAssetUrl", () => {
  it.each<[string | undefined, string | undefined]>([
    [undefined, undefined],
    ["", undefined],
    ["https://cdn.test/a.png", "https://cdn.test/a.png"],
    ["/images/x.png", "/images/x.png"],
  ])("%j gives %j without a download", async (src, expected) => {
    const { result } = renderHook(() => useAssetUrl(src));
    await act(async () => {});
    expect(result.current).toBe(expected);
    expect(bridge.fetch).not.toHaveBeenCalled();
  });

  it("applies only the load of the current source", async () => {
    const { result, rerender } = renderHook(({ src }) => useAssetUrl(src), { initialProps: { src: "/api/assets/slow/file" } });
    rerender({ src: "/api/assets/fast/file" });
    await waitFor(() => expect(gates.has("fast")).toBe(true));
    await act(async () => gates.get("fast")!());
    await waitFor(() => expect(result.current).toMatch(/^blob:/));
    const fast = result.current;
    await act(async () => gates.get("slow")!());
    expect(result.current).toBe(fast);
  });
});

describe("useAssetFileUrl", () => {
  it("shows the direct URL until the file has loaded, then the loaded file", async () => {
    const { result } = renderHook(({ id }) => useAssetFileUrl(id), { initialProps: { id: "cover" } });
    expect(result.current).toBe("https://backend.test/api/assets/cover/file");
    await waitFor(() => expect(gates.has("cover")).toBe(true));
    await act(async () => gates.get("cover")!());
    await waitFor(() => expect(result.current).toMatch(/^blob:/));
  });

  it.each([undefined, null, ""])("gives nothing for %j and loads nothing", (id) => {
    const { result } = renderHook(() => useAssetFileUrl(id));
    expect(result.current).toBeUndefined();
    expect(bridge.fetch).not.toHaveBeenCalled();
  });
});
