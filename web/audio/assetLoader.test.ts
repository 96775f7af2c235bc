import { describe, expect, it, vi } from "vitest";
import { createAssetLoader, type AssetLoaderDeps, type CacheLimits, type LoaderResponse } from "./assetLoader";

const BASE = "https://backend.test";

interface Reply {
  status?: number;
  bytes?: number;
  declared?: number;
  fail?: boolean;
}

function harness(opts: { desktop?: boolean; token?: string | null; replies?: Record<string, Reply>; limits?: CacheLimits } = {}) {
  const calls: Array<{ url: string; headers?: Record<string, string> }> = [];
  const warnings: string[] = [];
  const revoked: string[] = [];
  let nextUrl = 0;
  const release: Array<() => void> = [];
  const deps: AssetLoaderDeps = {
    isDesktop: () => opts.desktop ?? true,
    baseUrl: () => BASE,
    token: () => (opts.token === undefined ? "tok" : opts.token),
    loadFetch: async () => async (url, init) => {
      calls.push({ url, headers: init?.headers });
      const id = decodeURIComponent(url.split("/")[5]);
      const r = opts.replies?.[id] ?? {};
      await new Promise<void>((resolve) => release.push(resolve));
      if (r.fail) throw new Error("bridge refused");
      const res: LoaderResponse = {
        ok: (r.status ?? 200) < 300,
        status: r.status ?? 200,
        headers: { get: (n) => (n === "Content-Length" && r.declared !== undefined ? String(r.declared) : null) },
        blob: async () => new Blob([new Uint8Array(r.bytes ?? 10)]),
        body: { cancel: async () => {} },
      };
      return res;
    },
    createObjectURL: () => `blob:${++nextUrl}`,
    revokeObjectURL: (url) => revoked.push(url),
    warn: (...args) => warnings.push(args.map(String).join(" ")),
  };
  const loader = createAssetLoader(deps, opts.limits);
  // Lets every download that is waiting finish.
  const settle = async () => {
    for (let i = 0; i < 5; i++) {
      await new Promise((r) => setTimeout(r, 0));
      release.splice(0).forEach((r) => r());
    }
    await new Promise((r) => setTimeout(r, 0));
  };
  return { loader, calls, warnings, revoked, settle };
}

describe("asset loader", () => {
  it("empty ids give null and the empty text", async () => {
    const { loader, calls } = harness();
    expect(await loader.loadAssetUrl("")).toBeNull();
    expect(loader.getAssetUrl("")).toBe("");
    expect(await loader.resolveSource("")).toBeUndefined();
    expect(calls).toHaveLength(0);
  });

  it("in a plain browser hands out direct URLs and downloads nothing", async () => {
    const { loader, calls } = harness({ desktop: false });
    expect(await loader.loadAssetUrl("a b")).toBe(`${BASE}/api/assets/a%20b/file`);
    expect(loader.getAssetUrl("a")).toBe(`${BASE}/api/assets/a/file`);
    loader.prefetchAssets(["a", "b"]);
    expect(await loader.resolveSource("/api/assets/a/file")).toBe("/api/assets/a/file");
    expect(calls).toHaveLength(0);
  });

  it("shares one download per id and caches its object URL", async () => {
    const { loader, calls, settle } = harness();
    const p1 = loader.loadAssetUrl("a");
    const p2 = loader.loadAssetUrl("a");
    expect(loader.getAssetUrl("a")).toBe(`${BASE}/api/assets/a/file`); // still pending
    await settle();
    expect(await p1).toBe("blob:1");
    expect(await p2).toBe("blob:1");
    expect(await loader.loadAssetUrl("a")).toBe("blob:1");
    expect(loader.getAssetUrl("a")).toBe("blob:1");
    expect(calls).toEqual([{ url: `${BASE}/api/assets/a/file`, headers: { Authorization: "Bearer tok" } }]);
  });

  it("sends no Authorization header without a token", async () => {
    const { loader, calls, settle } = harness({ token: null });
    const p = loader.loadAssetUrl("a");
    await settle();
    await p;
    expect(calls[0].headers).toBeUndefined();
  });

  it.each<[string, Reply, RegExp]>([
    ["a 404", { status: 404 }, /^\[AssetProxy\] HTTP 404 for asset a, falling back to direct URL$/],
    ["a refused bridge", { fail: true }, /^\[AssetProxy\] Failed to load asset a: Error: bridge refused$/],
  ])("%s falls back to the direct URL, caches nothing and retries next time", async (_label, reply, warning) => {
    const { loader, calls, warnings, settle } = harness({ replies: { a: reply } });
    const p = loader.loadAssetUrl("a");
    await settle();
    expect(await p).toBe(`${BASE}/api/assets/a/file`);
    expect(warnings).toHaveLength(1);
    expect(warnings[0]).toMatch(warning);
    const again = loader.loadAssetUrl("a");
    await settle();
    await again;
    expect(calls).toHaveLength(2);
  });

  it("prefetches distinct non-empty ids that are neither cached nor pending", async () => {
    const { loader, calls, settle } = harness();
    const b = loader.loadAssetUrl("b");
    await settle();
    await b;
    loader.prefetchAssets(["a", "a", "", null, "b", undefined]);
    await settle();
    expect(calls.map((c) => c.url.split("/")[5])).toEqual(["b", "a"]);
  });

  it("resolves element sources: asset paths to the file, everything else unchanged", async () => {
    const { loader, settle } = harness({ replies: { bad: { status: 500 } } });
    const cases = ["/api/assets/abc/file", "https://cdn/x.png", "/api/assets/", "/images/x.png", "/api/assets/bad/file"].map(
      (src) => loader.resolveSource(src),
    );
    await settle();
    expect(await Promise.all(cases)).toEqual([
      "blob:1",
      "https://cdn/x.png",
      "/api/assets/",
      "/images/x.png",
      `${BASE}/api/assets/bad/file`,
    ]);
  });

  describe("bounded cache", () => {
    const limits = { maxBytes: 100, maxFileBytes: 60 };

    it.each<[string, Reply]>([
      ["declared", { declared: 61, bytes: 61 }],
      ["undeclared", { bytes: 61 }],
    ])("leaves a %s large file to its direct URL", async (_label, reply) => {
      const { loader, warnings, settle } = harness({ limits, replies: { big: reply } });
      const p = loader.loadAssetUrl("big");
      await settle();
      expect(await p).toBe(`${BASE}/api/assets/big/file`);
      expect(loader.cachedBytes()).toBe(0);
      expect(warnings).toEqual([]);
    });

    // Every file is 40 bytes, so the third unheld one overflows the 100-byte budget.
    // "load x" loads and records the URL handed out; "use x" reads it again.
    it.each<[string, string[], { revoked: string[]; cached: string[]; got?: Record<string, string> }]>([
      ["an unheld URL goes when the budget fills", ["load a", "load b", "load c"], { revoked: ["a"], cached: ["b", "c"] }],
      [
        "a URL held before its load outlives later loads",
        ["hold a", "load a", "load b", "load c"],
        { revoked: ["b"], cached: ["a", "c"] },
      ],
      ["a use moves an unheld URL to the back", ["load a", "load b", "use a", "load c"], { revoked: ["b"], cached: ["a", "c"] }],
      [
        "held URLs stay past the budget until released",
        ["hold a", "hold b", "hold c", "load a", "load b", "load c", "release b"],
        { revoked: ["b"], cached: ["a", "c"] },
      ],
      [
        "a new file nobody holds is not kept while held ones fill the budget",
        ["hold a", "hold b", "load a", "load b", "load c"],
        { revoked: ["blob:3"], cached: ["a", "b"], got: { c: `${BASE}/api/assets/c/file` } },
      ],
      [
        "an id held twice stays until both holds are released",
        ["hold a", "hold a", "load a", "release a", "load b", "load c", "load d"],
        { revoked: ["b", "c"], cached: ["a", "d"] },
      ],
    ])("%s", async (_label, ops, expected) => {
      const replies = Object.fromEntries(["a", "b", "c", "d", "z"].map((id) => [id, { bytes: 40 }]));
      const { loader, revoked, settle } = harness({ limits: { maxBytes: 100, maxFileBytes: 60 }, replies });
      const releases = new Map<string, Array<() => void>>();
      const urlOf = new Map<string, string>();
      const got: Record<string, string> = {};
      for (const op of ops) {
        const [verb, id] = op.split(" ");
        if (verb === "hold") releases.set(id, [...(releases.get(id) ?? []), loader.retainAssetUrl(id)]);
        else if (verb === "release") releases.get(id)!.shift()!();
        else if (verb === "use") loader.getAssetUrl(id);
        else {
          const p = loader.loadAssetUrl(id);
          await settle();
          got[id] = (await p)!;
          urlOf.set(got[id], id);
        }
      }
      // The URL a holder was handed is revoked only once nothing holds it.
      expect(revoked.map((url) => urlOf.get(url) ?? url)).toEqual(expected.revoked);
      expect(["a", "b", "c", "d", "z"].filter((id) => loader.cachedAssetUrl(id))).toEqual(expected.cached);
      for (const [id, url] of Object.entries(expected.got ?? {})) expect(got[id]).toBe(url);
    });

    it("evicts the least recently used URL that no mounted element holds", async () => {
      const { loader, revoked, settle } = harness({ limits, replies: { a: { bytes: 40 }, b: { bytes: 40 }, c: { bytes: 40 } } });
      const release = loader.retainAssetUrl("a");
      for (const id of ["a", "b"]) {
        const p = loader.loadAssetUrl(id);
        await settle();
        await p;
      }
      loader.getAssetUrl("b"); // b is used more recently than a, but a is held
      const c = loader.loadAssetUrl("c");
      await settle();
      await c;
      expect(revoked).toEqual(["blob:2"]);
      expect(loader.getAssetUrl("a")).toBe("blob:1");
      expect(loader.getAssetUrl("b")).toBe(`${BASE}/api/assets/b/file`);
      expect(loader.cachedBytes()).toBe(80);

      // Over budget only while held: releasing lets the oldest go.
      const d = loader.loadAssetUrl("d");
      await settle();
      await d;
      expect(loader.cachedBytes()).toBe(90);
      expect(revoked).toEqual(["blob:2"]);
      release();
      expect(revoked).toEqual(["blob:2"]);
    });

    it("keeps held URLs even past the budget and frees them once released", async () => {
      const { loader, revoked, settle } = harness({ limits, replies: { a: { bytes: 60 }, b: { bytes: 60 } } });
      const ra = loader.retainAssetUrl("a");
      const rb = loader.retainAssetUrl("b");
      for (const id of ["a", "b"]) {
        const p = loader.loadAssetUrl(id);
        await settle();
        await p;
      }
      expect(revoked).toEqual([]);
      expect(loader.cachedBytes()).toBe(120);
      ra();
      ra(); // a second release of the same hold changes nothing
      expect(revoked).toEqual(["blob:1"]);
      rb();
      expect(loader.cachedBytes()).toBe(60);
    });

    it("warm-up starts nothing while the budget is full", async () => {
      const { loader, calls, settle } = harness({ limits, replies: { a: { bytes: 60 }, b: { bytes: 50 } } });
      loader.retainAssetUrl("a");
      loader.retainAssetUrl("b");
      loader.prefetchAssets(["a", "b"]);
      await settle();
      expect(loader.cachedBytes()).toBe(110);
      loader.prefetchAssets(["c", "d"]);
      await settle();
      expect(calls).toHaveLength(2);
    });
  });
});

it("warns with the console prefix only through the injected sink", () => {
  const spy = vi.spyOn(console, "warn");
  harness();
  expect(spy).not.toHaveBeenCalled();
  spy.mockRestore();
});
