import { fetch as bridgeFetch } from "../desktop/http";
import { readPageToken } from "../auth/pageToken";
import { appendApiLog } from "./logRing";

export interface RequestOptions {
  params?: Record<string, unknown>;
  responseType?: "text" | "json";
}

export interface ApiResponse<T = unknown> {
  data: T;
}

/** Rejection of a request: `response` is set for HTTP errors, undefined for network errors. */
export interface ApiError extends Error {
  response?: { status: number; data: unknown };
}

export function getApiBaseUrl(): string {
  return __BREVALON_BACKEND_URL__;
}

/** The backend's own message in a failed reply ({error: {message}}), if it carries one. */
export function backendErrorMessage(error: unknown): string | undefined {
  const data = (error as ApiError | undefined)?.response?.data;
  if (!data || typeof data !== "object") return undefined;
  const inner = (data as { error?: unknown }).error;
  if (!inner || typeof inner !== "object") return undefined;
  const message = (inner as { message?: unknown }).message;
  return typeof message === "string" ? message : undefined;
}

/** Puts an id into a path as one segment (plain ids are unchanged). */
export function seg(id: string | number): string {
  return encodeURIComponent(String(id));
}

function buildUrl(path: string, params?: Record<string, unknown>): string {
  const url = new URL(path.startsWith("http") ? path : getApiBaseUrl() + path);
  if (params) {
    for (const [key, value] of Object.entries(params)) {
      if (value !== null && value !== undefined) url.searchParams.set(key, String(value));
    }
  }
  return url.toString();
}

function errorText(e: unknown): string {
  return e instanceof Error && e.message ? e.message : String(e);
}

function isJson(res: Response): boolean {
  return (res.headers.get("Content-Type") ?? "").includes("application/json");
}

async function request<T>(method: string, path: string, body: unknown, options?: RequestOptions): Promise<ApiResponse<T>> {
  const token = readPageToken();
  const isForm = typeof FormData !== "undefined" && body instanceof FormData;
  const url = buildUrl(path, options?.params);

  const headers: Record<string, string> = {};
  if (!isForm) headers["Content-Type"] = "application/json";
  // The token belongs to the backend alone, never to an absolute URL elsewhere.
  if (token && new URL(url).origin === new URL(getApiBaseUrl()).origin) headers.Authorization = `Bearer ${token}`;

  appendApiLog(`REQ ${method} ${url}`);
  const logPath = path.split("?")[0];

  let httpError: ApiError | undefined;
  try {
    const res = await bridgeFetch(url, {
      method,
      headers,
      body: isForm ? (body as FormData) : body ? JSON.stringify(body) : undefined,
    });
    if (!res.ok) {
      const text = await res.text();
      let data: unknown = text;
      if (isJson(res)) {
        try {
          data = JSON.parse(text);
        } catch {
          // keep the text
        }
      }
      appendApiLog(`ERR ${res.status} ${logPath}: ${text}`);
      httpError = Object.assign(new Error(`HTTP ${res.status}: ${text}`), { response: { status: res.status, data } });
      throw httpError;
    }
    const data = isJson(res) ? await res.json() : await res.text();
    appendApiLog(`RES ${res.status} ${logPath}`);
    return { data: data as T };
  } catch (e) {
    if (httpError && e === httpError) throw e;
    const message = errorText(e);
    appendApiLog(`NET_ERR ${logPath}: ${message}`);
    throw Object.assign(new Error(`Network Error: ${message}`), { response: undefined }) as ApiError;
  }
}

export const apiClient = {
  get: <T = unknown>(path: string, options?: RequestOptions) => request<T>("GET", path, undefined, options),
  delete: <T = unknown>(path: string, options?: RequestOptions) => request<T>("DELETE", path, undefined, options),
  post: <T = unknown>(path: string, body?: unknown, options?: RequestOptions) => request<T>("POST", path, body, options),
  put: <T = unknown>(path: string, body?: unknown, options?: RequestOptions) => request<T>("PUT", path, body, options),
  patch: <T = unknown>(path: string, body?: unknown, options?: RequestOptions) => request<T>("PATCH", path, body, options),
};
