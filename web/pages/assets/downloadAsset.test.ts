import { describe, expect, it, vi } from "vitest";

vi.mock("../../api/client", () => ({ getApiBaseUrl: () => "https://backend.test" }));
vi.mock("../../desktop/core", async (actual) => ({ ...(await actual<object>()), isDesktop: () => true }));
const bridgeFetch = vi.hoisted(() => vi.fn(async (_url: string, _init?: RequestInit) => new Response("", { status: 401 })));
vi.mock("../../desktop/http", () => ({ fetch: bridgeFetch }));

import { downloadAsset, type DownloadDeps } from "./downloadAsset";

type Reply = { status: number } | "network";

function harness(opts: { desktop?: boolean; cached?: string; reply?: Reply }) {
  const log: string[] = [];
  const timers: Array<() => void> = [];
  const deps: DownloadDeps = {
    isDesktop: () => opts.desktop ?? true,
    cachedUrl: () => opts.cached,
    hold: (id) => {
      log.push(`hold ${id}`);
      return () => log.push(`release ${id}`);
    },
    fetchFile: async (url, token) => {
      log.push(`fetch ${url} ${token}`);
      const r = opts.reply ?? { status: 200 };
      if (r === "network") throw new TypeError("connection refused");
      return new Response(r.status === 200 ? "the file" : "<html>error page</html>", { status: r.status });
    },
    token: () => "tok",
    createObjectURL: () => "blob:fresh",
    revokeObjectURL: (url) => log.push(`revoke ${url}`),
    save: (url, name) => log.push(`save ${url} as ${name}`),
    later: (fn) => timers.push(fn),
    fail: (message) => log.push(`fail ${message}`),
  };
  return { deps, log, runTimers: () => timers.splice(0).forEach((fn) => fn()) };
}

const ASSET = { id: "a1", originalName: "Song.mp3" };

describe("downloadAsset", () => {
  it.each<[string, Parameters<typeof harness>[0], string[]]>([
    ["the loaded copy is saved and held while the web view reads it", { cached: "blob:cached" }, ["hold a1", "save blob:cached as Song.mp3", "release a1"]],
    [
      "otherwise the file is fetched with the token",
      {},
      ["hold a1", "release a1", "fetch https://backend.test/api/assets/a1/file tok", "save blob:fresh as Song.mp3", "revoke blob:fresh"],
    ],
    [
      "a refused request is reported, never saved",
      { reply: { status: 401 } },
      ["hold a1", "release a1", "fetch https://backend.test/api/assets/a1/file tok", "fail Failed to download asset"],
    ],
    [
      "a failed request is reported",
      { reply: "network" },
      ["hold a1", "release a1", "fetch https://backend.test/api/assets/a1/file tok", "fail Failed to download asset"],
    ],
    ["in a plain browser: the file's address", { desktop: false }, ["save https://backend.test/api/assets/a1/file as Song.mp3"]],
  ])("%s", async (_label, opts, expected) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { deps, log, runTimers } = harness(opts);
    await downloadAsset(ASSET, deps);
    runTimers();
    expect(log).toEqual(expected);
  });
});

it("inside the desktop, the file is fetched with the page's copy of the login token", async () => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  sessionStorage.setItem("token", "page-token");
  await downloadAsset({ id: "never-loaded", originalName: "x.wav" });
  expect(bridgeFetch).toHaveBeenCalledWith("https://backend.test/api/assets/never-loaded/file", {
    headers: { Authorization: "Bearer page-token" },
  });
});
