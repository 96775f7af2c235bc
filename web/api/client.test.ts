import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ fetch: vi.fn() }));
vi.mock("../desktop/http", () => bridge);

import { apiClient, backendErrorMessage, getApiBaseUrl, type ApiError } from "./client";
import { alertsApi, assetsApi, playlistsApi, projectsApi, templatesApi } from "./endpoints";
import { API_LOG_KEY, appendApiLog, readRing } from "./logRing";

const BASE = getApiBaseUrl();

function reply(status: number, body: string, contentType?: string) {
  return new Response(status === 204 ? null : body, {
    status,
    headers: contentType ? { "Content-Type": contentType } : {},
  });
}

function lastCall() {
  const [url, init] = bridge.fetch.mock.calls.at(-1)!;
  return { url: url as string, init: init as RequestInit & { headers: Record<string, string> } };
}

beforeEach(() => {
  localStorage.clear();
  bridge.fetch.mockReset();
  bridge.fetch.mockResolvedValue(reply(200, "{}", "application/json"));
});
afterEach(() => vi.restoreAllMocks());

describe("apiClient requests", () => {
  it.each([
    {
      name: "GET with token and params (null/undefined left out)",
      token: "tok",
      run: () => apiClient.get("/api/x", { params: { a: 1, b: null, c: undefined, d: "x y" } }),
      url: `${BASE}/api/x?a=1&d=x+y`,
      headers: { "Content-Type": "application/json", Authorization: "Bearer tok" },
      body: undefined,
    },
    {
      name: "POST without body still declares JSON and sends nothing",
      token: null,
      run: () => apiClient.post("/api/y"),
      url: `${BASE}/api/y`,
      headers: { "Content-Type": "application/json" },
      body: undefined,
    },
    {
      name: "PUT with a record sends its JSON text",
      token: "",
      run: () => apiClient.put("/api/z", { name: "n" }),
      url: `${BASE}/api/z`,
      headers: { "Content-Type": "application/json" },
      body: '{"name":"n"}',
    },
    {
      name: "falsy bodies are not sent",
      token: null,
      run: () => apiClient.patch("/api/z", 0),
      url: `${BASE}/api/z`,
      headers: { "Content-Type": "application/json" },
      body: undefined,
    },
    {
      name: "absolute URL elsewhere never gets the token",
      token: "tok",
      run: () => apiClient.get("https://elsewhere.example/api/q"),
      url: "https://elsewhere.example/api/q",
      headers: { "Content-Type": "application/json" },
      body: undefined,
    },
    {
      name: "absolute URL on the backend keeps the token",
      token: "tok",
      run: () => apiClient.delete(`${BASE}/api/q`),
      url: `${BASE}/api/q`,
      headers: { "Content-Type": "application/json", Authorization: "Bearer tok" },
      body: undefined,
    },
  ])("$name", async ({ token, run, url, headers, body }) => {
    if (token !== null) localStorage.setItem("token", token);
    await run();
    const call = lastCall();
    expect(call.url).toBe(url);
    expect(call.init.headers).toEqual(headers);
    expect(call.init.body).toBe(body);
  });

  it("sends form data unchanged and without its own Content-Type", async () => {
    const file = new Blob(["x"], { type: "image/png" });
    await assetsApi.uploadAsset(file);
    const { url, init } = lastCall();
    expect(url).toBe(`${BASE}/api/assets/upload`);
    expect(init.body).toBeInstanceOf(FormData);
    expect((init.body as FormData).get("file")).toBeInstanceOf(Blob);
    expect(init.headers["Content-Type"]).toBeUndefined();
  });

  it.each([
    [() => projectsApi.getProject("p1"), "GET", "/api/projects/p1"],
    [() => projectsApi.updateProject("a/b?c", { name: "x" }), "PUT", "/api/projects/a%2Fb%3Fc"],
    [() => playlistsApi.removeItem("pl 1", "it#2"), "DELETE", "/api/playlists/pl%201/items/it%232"],
    [() => playlistsApi.reorderItems("p", ["a", "b"]), "PUT", "/api/playlists/p/reorder"],
    [() => alertsApi.triggerAlertTemplate("a1", { user: "x" }), "POST", "/api/alerts/a1/trigger"],
    [() => assetsApi.getAssets(), "GET", "/api/assets"],
    [() => assetsApi.getAssets("AUDIO"), "GET", "/api/assets?type=AUDIO"],
    [() => templatesApi.getTemplates(), "GET", "/api/templates"],
    [() => assetsApi.toggleFavorite("a1"), "POST", "/api/assets/a1/favorite"],
  ])("endpoint %#: %s %s", async (run, method, path) => {
    await run();
    const { url, init } = lastCall();
    expect(init.method).toBe(method);
    expect(url).toBe(BASE + path);
  });

  it("wraps single-field bodies and builds URLs without a request", async () => {
    await alertsApi.triggerAlertTemplate("a1", { user: "x" });
    expect(lastCall().init.body).toBe('{"eventData":{"user":"x"}}');
    expect(assetsApi.getAssetFile("a b")).toBe(`${BASE}/api/assets/a%20b/file`);
    expect(alertsApi.getAlertLiveUrl("x1")).toBe(`${BASE}/api/alerts/x1/live`);
  });
});

describe("apiClient replies", () => {
  it.each([
    ["JSON body", reply(200, '{"a":1}', "application/json; charset=utf-8"), { a: 1 }],
    ["text body", reply(200, "plain", "text/html"), "plain"],
    ["204 without content type", reply(204, ""), ""],
  ])("%s", async (_name, res, data) => {
    bridge.fetch.mockResolvedValue(res);
    await expect(apiClient.get("/api/r")).resolves.toEqual({ data });
  });

  it("HTTP errors carry the status, the parsed body and the backend's message", async () => {
    const body = '{"error":{"message":"Project not found"}}';
    bridge.fetch.mockResolvedValue(reply(404, body, "application/json"));
    const err = (await apiClient.get("/api/projects/x").catch((e) => e)) as ApiError;
    expect(err.message).toBe(`HTTP 404: ${body}`);
    expect(err.response).toEqual({ status: 404, data: { error: { message: "Project not found" } } });
    expect(backendErrorMessage(err)).toBe("Project not found");
  });

  it("an HTTP error whose JSON does not parse keeps the text", async () => {
    bridge.fetch.mockResolvedValue(reply(500, "oops", "application/json"));
    const err = (await apiClient.get("/api/x").catch((e) => e)) as ApiError;
    expect(err.response).toEqual({ status: 500, data: "oops" });
    expect(backendErrorMessage(err)).toBeUndefined();
  });

  it.each([
    ["bridge rejects with an Error", () => Promise.reject(new Error("refused")), "refused"],
    ["bridge rejects with a string", () => Promise.reject("url not allowed"), "url not allowed"],
  ])("network error: %s", async (_name, impl, message) => {
    bridge.fetch.mockImplementation(impl);
    const err = (await apiClient.get("/api/x").catch((e) => e)) as ApiError;
    expect(err.message).toBe(`Network Error: ${message}`);
    expect("response" in err && err.response === undefined).toBe(true);
  });

  it("a 2xx reply declaring invalid JSON is a network error", async () => {
    bridge.fetch.mockResolvedValue(reply(200, "{nope", "application/json"));
    const err = (await apiClient.get("/api/x").catch((e) => e)) as ApiError;
    expect(err.message).toMatch(/^Network Error: /);
    expect(readRing(API_LOG_KEY).at(-1)).toMatch(/NET_ERR \/api\/x: /);
  });
});

describe("API log ring", () => {
  const strip = (lines: string[]) => lines.map((l) => l.replace(/^\[[^\]]*\] /, ""));

  it("logs request and outcome lines without query or token", async () => {
    localStorage.setItem("token", "secret-token");
    bridge.fetch.mockResolvedValueOnce(reply(200, "{}", "application/json"));
    await apiClient.get("/api/a", { params: { q: 1 } });
    bridge.fetch.mockResolvedValueOnce(reply(403, "no", "text/plain"));
    await apiClient.post("/api/b", { x: 1 }).catch(() => undefined);
    expect(strip(readRing(API_LOG_KEY))).toEqual([
      `REQ GET ${BASE}/api/a?q=1`,
      "RES 200 /api/a",
      `REQ POST ${BASE}/api/b`,
      "ERR 403 /api/b: no",
    ]);
    expect(localStorage.getItem(API_LOG_KEY)).not.toContain("secret-token");
  });

  it("keeps the newest 100 lines", () => {
    localStorage.setItem(API_LOG_KEY, JSON.stringify(Array.from({ length: 100 }, (_, i) => `line ${i}`)));
    appendApiLog("new");
    const lines = readRing(API_LOG_KEY);
    expect(lines).toHaveLength(100);
    expect(lines[0]).toBe("line 1");
    expect(lines[99]).toMatch(/\] new$/);
  });

  it.each([["{not json"], ['{"a":1}']])("a ring holding %s takes no lines and reads as empty", (stored) => {
    localStorage.setItem(API_LOG_KEY, stored);
    appendApiLog("x");
    expect(localStorage.getItem(API_LOG_KEY)).toBe(stored);
    expect(readRing(API_LOG_KEY)).toEqual([]);
  });
});
