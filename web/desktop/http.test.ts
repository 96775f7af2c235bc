// @vitest-environment node
// (Node's own fetch classes: Request, Response, FormData and Blob as a browser has them.)
import { afterEach, describe, expect, it, vi } from "vitest";

// The registry that releases bodies nobody reads, with collection done by hand:
// `collect()` runs the cleanup of every stream still registered, `forget()`
// drops those of earlier tests.
const registry = vi.hoisted(() => {
  const live = new Map<object, unknown>();
  let cleanup: (held: unknown) => void = () => {};
  class RecordingRegistry {
    constructor(fn: (held: unknown) => void) {
      cleanup = fn;
    }
    register(_target: object, held: unknown, token: object) {
      live.set(token, held);
    }
    unregister(token: object) {
      return live.delete(token);
    }
  }
  const real = globalThis.FinalizationRegistry;
  globalThis.FinalizationRegistry = RecordingRegistry as unknown as typeof FinalizationRegistry;
  return {
    // Only the module under test gets the recording one.
    restore: () => (globalThis.FinalizationRegistry = real),
    forget: () => live.clear(),
    collect() {
      for (const held of live.values()) cleanup(held);
      live.clear();
    },
  };
});

import { fetch, fetchStatus, UPLOAD_PIECE } from "./http";
import { FakeShell, uninstall } from "./fake-shell.test-helper";

registry.restore();

interface Exchange {
  status?: number;
  statusText?: string;
  headers?: [string, string][];
  chunks?: Uint8Array[];
  sendError?: string;
  bodyError?: string;
  /** Holds back every piece after the first until it settles (a slow link). */
  hold?: Promise<void>;
}

// The native side of the fetch protocol, in memory.
function fakeBridge(reply: (config: any, body: Uint8Array | null) => Exchange) {
  const pieces: Uint8Array[] = [];
  let bodyDone: () => void = () => {};
  const bodyComplete = new Promise<void>((r) => (bodyDone = r));
  let config: any;
  let exchange: Exchange = {};
  let readPieces = 0;
  const shell = new FakeShell(async (cmd, args: any) => {
    if (cmd === "plugin:http|fetch") {
      config = args.clientConfig;
      return 7;
    }
    if (cmd === "plugin:http|fetch_send" && args instanceof Uint8Array) {
      const view = new DataView(args.buffer, args.byteOffset, args.byteLength);
      expect(view.getUint32(0, true)).toBe(7);
      pieces.push(args.slice(5));
      if (args[4] & 1) bodyDone();
      return null;
    }
    if (cmd === "plugin:http|fetch_send") {
      if (config.body) await bodyComplete;
      const body = config.body ? concat(pieces) : null;
      exchange = reply(config, body);
      if (exchange.sendError) throw exchange.sendError;
      return {
        status: exchange.status ?? 200,
        statusText: exchange.statusText ?? "OK",
        url: config.url,
        redirected: false,
        headers: exchange.headers ?? [],
        rid: 7,
      };
    }
    if (cmd === "plugin:http|fetch_read_body") {
      if (exchange.hold && readPieces++ > 0) await exchange.hold;
      const next = exchange.chunks?.shift();
      if (next) return next.buffer.slice(next.byteOffset, next.byteOffset + next.byteLength);
      if (exchange.bodyError) throw exchange.bodyError;
      return Array.from(new Uint8Array(0));  // the JSON transport's form of an empty reply
    }
    return null;
  });
  shell.install();
  return { shell, pieces, config: () => config };
}

function concat(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.byteLength, 0));
  let pos = 0;
  for (const p of parts) {
    out.set(p, pos);
    pos += p.byteLength;
  }
  return out;
}

function patternBytes(n: number): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(n);
  let x = 7;
  for (let i = 0; i < n; i++) {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

// Plain comparison: toEqual walks typed arrays element by element, far too slowly for MiB.
function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

const enc = new TextEncoder();

afterEach(uninstall);

describe("fetch through the bridge", () => {
  it("hands back a Response whose json, text and headers behave as in a browser", async () => {
    const { shell, config } = fakeBridge(() => ({
      headers: [["Content-Type", "application/json"], ["Set-Cookie", "s=1"], ["X-Multi", "a"], ["X-Multi", "b"]],
      chunks: [enc.encode('{"hello":'), enc.encode('"wörld"}')],
    }));
    const res = await fetch("https://api.brevalon.app/api/x", {
      method: "post",
      headers: { Authorization: "Bearer t", "Content-Type": "application/json" },
      body: JSON.stringify({ a: 1 }),
    });
    expect(res.ok).toBe(true);
    expect(res.status).toBe(200);
    expect(res.url).toBe("https://api.brevalon.app/api/x");
    expect(res.headers.get("content-type")).toBe("application/json");
    expect(res.headers.get("x-multi")).toBe("a, b");
    expect(res.headers.get("set-cookie")).toBeNull();
    expect(await res.json()).toEqual({ hello: "wörld" });
    expect(config().method).toBe("POST");
    expect(config().headers).toEqual(
      expect.arrayContaining([
        ["authorization", "Bearer t"],
        ["content-type", "application/json"],
      ]),
    );
    expect(config().body).toEqual({ length: 7 });
    expect(shell.named("plugin:http|fetch_read_body").length).toBe(3);  // two chunks, then the end
  });

  it("reassembles a binary body of several MiB from its chunks, byte for byte", async () => {
    const data = patternBytes(3 * 1024 * 1024 + 5);
    const chunks: Uint8Array[] = [];
    for (let i = 0; i < data.length; i += 1 << 20) chunks.push(data.slice(i, i + (1 << 20)));
    fakeBridge(() => ({ headers: [["Content-Type", "application/octet-stream"]], chunks }));
    const blob = await (await fetch("https://api.brevalon.app/file")).blob();
    expect(blob.size).toBe(data.length);
    expect(blob.type).toBe("application/octet-stream");
    expect(sameBytes(new Uint8Array(await blob.arrayBuffer()), data)).toBe(true);
  });

  it("sends form data as multipart with its boundary, in framed pieces", async () => {
    const file = patternBytes(UPLOAD_PIECE + 1234);
    const form = new FormData();
    form.append("name", "logo");
    form.append("file", new Blob([file], { type: "image/png" }), "logo.png");
    const { pieces, config } = fakeBridge((cfg, body) => ({ chunks: [body!] }));
    const res = await fetch("https://api.brevalon.app/api/assets/upload", { method: "POST", body: form });
    const sent = new Uint8Array(await res.arrayBuffer());

    const contentType = (config().headers as [string, string][]).find(([k]) => k === "content-type")![1];
    const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(contentType)![1];
    const text = new TextDecoder("latin1").decode(sent);
    expect(text.startsWith(`--${boundary}\r\n`)).toBe(true);
    expect(text).toContain('name="file"; filename="logo.png"');
    expect(text.trimEnd().endsWith(`--${boundary}--`)).toBe(true);
    const start = text.indexOf("\r\n\r\n", text.indexOf('filename="logo.png"')) + 4;
    expect(sameBytes(sent.slice(start, start + file.length), file)).toBe(true);
    expect(config().body).toEqual({ length: sent.length });
    expect(pieces.length).toBe(Math.ceil(sent.length / UPLOAD_PIECE));
    expect(pieces.slice(0, -1).every((p) => p.length === UPLOAD_PIECE)).toBe(true);
  });

  it("answers null-body statuses without a body and releases the native side", async () => {
    const { shell } = fakeBridge(() => ({ status: 204, statusText: "No Content" }));
    const res = await fetch("https://api.brevalon.app/api/x", { method: "DELETE" });
    expect(res.status).toBe(204);
    expect(res.ok).toBe(true);
    expect(res.body).toBeNull();
    expect(shell.named("plugin:http|fetch_cancel_body")).toEqual([
      { cmd: "plugin:http|fetch_cancel_body", args: { rid: 7 } },
    ]);
  });

  it("keeps error statuses and bodies readable", async () => {
    fakeBridge(() => ({ status: 404, statusText: "Not Found", chunks: [enc.encode('{"error":{"message":"gone"}}')] }));
    const res = await fetch("https://api.brevalon.app/api/x");
    expect(res.ok).toBe(false);
    expect(res.status).toBe(404);
    expect(res.statusText).toBe("Not Found");
    expect(await res.text()).toBe('{"error":{"message":"gone"}}');
  });

  it("rejects with the bridge's text as a TypeError, before and after the head", async () => {
    fakeBridge(() => ({ sendError: "url not allowed on the configured scope: https://evil.example/" }));
    await expect(fetch("https://evil.example/")).rejects.toThrow(
      new TypeError("url not allowed on the configured scope: https://evil.example/"),
    );

    fakeBridge(() => ({ chunks: [enc.encode("par")], bodyError: "Connection reset" }));
    const res = await fetch("https://api.brevalon.app/x");
    await expect(res.text()).rejects.toThrow("Connection reset");
  });

  it("cancels the native request when the signal aborts", async () => {
    let release: () => void = () => {};
    const held = new Promise<void>((r) => (release = r));
    const shell = new FakeShell(async (cmd) => {
      if (cmd === "plugin:http|fetch") return 3;
      if (cmd === "plugin:http|fetch_send") {
        await held;
        throw "request cancelled";
      }
      if (cmd === "plugin:http|fetch_cancel") release();
      return null;
    });
    shell.install();
    const controller = new AbortController();
    const pending = fetch("https://api.brevalon.app/slow", { signal: controller.signal });
    await new Promise((r) => setTimeout(r, 0));
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: "AbortError" });
    expect(shell.named("plugin:http|fetch_cancel")).toEqual([{ cmd: "plugin:http|fetch_cancel", args: { rid: 3 } }]);
  });

  it("cancelling the body stream releases the native body", async () => {
    const { shell } = fakeBridge(() => ({ chunks: [enc.encode("a"), enc.encode("b")] }));
    const res = await fetch("https://api.brevalon.app/x");
    const reader = res.body!.getReader();
    expect((await reader.read()).value).toEqual(enc.encode("a"));
    await reader.cancel();
    expect(shell.named("plugin:http|fetch_cancel_body").length).toBe(1);
  });

  // A body read to its end is let go by the native side itself; one the page
  // cancelled was released then; only one nobody touched waits for collection.
  it.each([
    ["read to its end", (res: Response) => res.text(), 0, 0],
    ["cancelled", (res: Response) => res.body!.cancel(), 1, 1],
    ["never read", async () => {}, 0, 1],
  ])("a body %s is released once at most", async (_, use, releasedAtOnce, releasedInAll) => {
    registry.forget();
    const { shell } = fakeBridge(() => ({ chunks: [enc.encode("ok")] }));
    const res = await fetch("https://api.brevalon.app/health");
    await use(res);
    expect(shell.named("plugin:http|fetch_cancel_body").length).toBe(releasedAtOnce);
    registry.collect();
    await new Promise((r) => setTimeout(r, 0));
    expect(shell.named("plugin:http|fetch_cancel_body").length).toBe(releasedInAll);
  });

  it("a body still being read is not released when its stream is collected: the read goes on to its end", async () => {
    registry.forget();
    let arrive: () => void = () => {};
    const hold = new Promise<void>((r) => (arrive = r));
    const { shell } = fakeBridge(() => ({ chunks: [enc.encode("a slow "), enc.encode("file")], hold }));
    const res = await fetch("https://api.brevalon.app/api/assets/a/file");
    const text = res.text();
    await vi.waitFor(() => expect(shell.named("plugin:http|fetch_read_body").length).toBe(2));
    registry.collect();
    arrive();
    expect(await text).toBe("a slow file");
    expect(shell.named("plugin:http|fetch_cancel_body")).toEqual([]);
  });

  it("rejects outside the desktop shell", async () => {
    await expect(fetch("https://api.brevalon.app/health")).rejects.toThrow(TypeError);
  });
});

describe("fetchStatus", () => {
  it("makes the calls of a GET whose body is cancelled, and gives the status", async () => {
    const viaFetch = fakeBridge(() => ({ status: 503, chunks: [enc.encode("down")] })).shell;
    const res = await fetch("https://api.brevalon.app/health", { method: "GET" });
    await res.body!.cancel();

    const { shell } = fakeBridge(() => ({ status: 503, chunks: [enc.encode("down")] }));
    expect(await fetchStatus("https://api.brevalon.app/health")).toBe(503);
    expect(shell.calls).toEqual(viaFetch.calls);
    expect(shell.calls.map((c) => c.cmd)).toEqual([
      "plugin:http|fetch",
      "plugin:http|fetch_send",
      "plugin:http|fetch_cancel_body",
    ]);
  });

  it("rejects with the bridge's text as a TypeError, with nothing left to release", async () => {
    const { shell } = fakeBridge(() => ({ sendError: "Could not connect to server" }));
    await expect(fetchStatus("https://api.brevalon.app/health")).rejects.toThrow(
      new TypeError("Could not connect to server"),
    );
    expect(shell.named("plugin:http|fetch_cancel_body")).toEqual([]);
    await expect(fetchStatus("not a url")).rejects.toThrow(TypeError);
  });

  it("rejects outside the desktop shell", async () => {
    await expect(fetchStatus("https://api.brevalon.app/health")).rejects.toThrow(TypeError);
  });
});
