import { describe, expect, it, vi } from "vitest";

vi.mock("../api/endpoints", () => ({ assetsApi: {} }));
vi.mock("./assetProxy", () => ({ prefetchAssets: vi.fn() }));

import type { Asset } from "./assetLoader";
import { assetRefetchInterval, warmUpIds } from "./useAssets";

const asset = (id: string, extra: Partial<Asset> = {}): Asset => ({
  id, type: "AUDIO", originalName: id, size: 1, createdAt: "", processingStatus: "READY", ...extra,
});

describe("asset list rules", () => {
  it.each<[Asset[] | undefined, number | false]>([
    [undefined, false],
    [[], false],
    [[asset("a"), asset("b", { processingStatus: "FAILED" })], false],
    [[asset("a"), asset("b", { processingStatus: "PROCESSING" })], 2000],
  ])("polls %j every %s", (list, interval) => {
    expect(assetRefetchInterval(list)).toBe(interval);
  });

  it("warms up every asset and its cover in list order", () => {
    expect(warmUpIds([asset("a", { coverAssetId: "c" }), asset("b")])).toEqual(["a", "c", "b"]);
  });
});
