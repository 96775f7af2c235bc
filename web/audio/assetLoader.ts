/** Turns asset ids into addresses an img, audio or video element can show. */

export interface Asset {
  id: string;
  type: "IMAGE" | "VIDEO" | "AUDIO" | "FONT" | string;
  originalName: string;
  size: number;
  createdAt: string;
  coverAssetId?: string;
  processingStatus: "PROCESSING" | "READY" | string;
  waveformData?: string;
  genre?: string;
}

/** The part of a fetch Response the loader reads. */
export interface LoaderResponse {
  ok: boolean;
  status: number;
  headers: { get(name: string): string | null };
  blob(): Promise<Blob>;
  body?: { cancel(): Promise<void> } | null;
}

export interface AssetLoaderDeps {
  isDesktop(): boolean;
  baseUrl(): string;
  token(): string | null;
  /** The desktop's fetch bridge, loaded on first use. */
  loadFetch(): Promise<(url: string, init?: { method?: string; headers?: Record<string, string> }) => Promise<LoaderResponse>>;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  warn(...args: unknown[]): void;
}

export interface CacheLimits {
  /** Bytes of file content kept as object URLs; unused entries are evicted past it. */
  maxBytes: number;
  /** Larger files are not held in memory: they are shown from their direct URL. */
  maxFileBytes: number;
}

export const DEFAULT_CACHE_LIMITS: CacheLimits = { maxBytes: 128 * 1024 * 1024, maxFileBytes: 16 * 1024 * 1024 };

interface CacheEntry {
  url: string;
  bytes: number;
  lastUse: number;
}

export interface AssetLoader {
  directAssetFileUrl(id: string): string;
  loadAssetUrl(id: string): Promise<string | null>;
  getAssetUrl(id: string): string;
  prefetchAssets(ids: ReadonlyArray<string | undefined | null>): void;
  /**
   * Holds an id's URL for as long as something shows or uses it (an element, the
   * player, a download): a held URL is never revoked. Returns the release.
   */
  retainAssetUrl(id: string): () => void;
  /** The cached object URL of an id, without counting as a use; undefined when none. */
  cachedAssetUrl(id: string): string | undefined;
  /** Calls `listener` whenever an object URL is cached or given up; returns the unsubscribe. */
  subscribe(listener: () => void): () => void;
  /** The address for an element source: asset paths resolve to the loaded file, the rest stays. */
  resolveSource(src: string): Promise<string | undefined>;
  cachedBytes(): number;
}

class TooLargeError extends Error {}

export function createAssetLoader(deps: AssetLoaderDeps, limits: CacheLimits = DEFAULT_CACHE_LIMITS): AssetLoader {
  const cache = new Map<string, CacheEntry>();
  const pending = new Map<string, Promise<string | null>>();
  const holds = new Map<string, number>();
  const listeners = new Set<() => void>();
  let totalBytes = 0;
  let clock = 0;
  let fetchPromise: ReturnType<AssetLoaderDeps["loadFetch"]> | undefined;

  const directAssetFileUrl = (id: string) => `${deps.baseUrl()}/api/assets/${encodeURIComponent(id)}/file`;

  function touch(entry: CacheEntry) {
    entry.lastUse = ++clock;
  }

  function changed() {
    for (const listener of [...listeners]) listener();
  }

  function drop(id: string, entry: CacheEntry) {
    cache.delete(id);
    totalBytes -= entry.bytes;
    deps.revokeObjectURL(entry.url);
  }

  // Object URLs that nothing holds are given up, oldest use first; `keep` is
  // left for last (the file just downloaded, whose caller has not seen it yet).
  function evict(keep?: string) {
    if (totalBytes <= limits.maxBytes) return;
    const idle = [...cache.entries()]
      .filter(([id]) => id !== keep && !(holds.get(id) ?? 0))
      .sort((a, b) => a[1].lastUse - b[1].lastUse);
    let evicted = false;
    for (const [id, entry] of idle) {
      if (totalBytes <= limits.maxBytes) break;
      drop(id, entry);
      evicted = true;
    }
    if (evicted) changed();
  }

  async function download(id: string): Promise<string | null> {
    try {
      fetchPromise ??= deps.loadFetch();
      const fetchFn = await fetchPromise;
      const token = deps.token();
      const res = await fetchFn(directAssetFileUrl(id), token ? { headers: { Authorization: `Bearer ${token}` } } : undefined);
      if (!res.ok) {
        deps.warn(`[AssetProxy] HTTP ${res.status} for asset ${id}, falling back to direct URL`);
        return directAssetFileUrl(id);
      }
      const declared = Number(res.headers.get("Content-Length") ?? NaN);
      if (declared > limits.maxFileBytes) {
        void res.body?.cancel().catch(() => undefined);
        throw new TooLargeError();
      }
      const blob = await res.blob();
      if (blob.size > limits.maxFileBytes) throw new TooLargeError();
      const url = deps.createObjectURL(blob);
      const entry: CacheEntry = { url, bytes: blob.size, lastUse: 0 };
      touch(entry);
      cache.set(id, entry);
      totalBytes += blob.size;
      evict(id);
      if (totalBytes > limits.maxBytes && !(holds.get(id) ?? 0)) {
        // Held files fill the budget: nobody holds this one, so it is not kept
        // (an object URL handed out now could be revoked under its user).
        drop(id, entry);
        return directAssetFileUrl(id);
      }
      changed();
      return url;
    } catch (e) {
      if (!(e instanceof TooLargeError)) deps.warn(`[AssetProxy] Failed to load asset ${id}:`, e);
      return directAssetFileUrl(id);
    }
  }

  function loadAssetUrl(id: string): Promise<string | null> {
    if (!id) return Promise.resolve(null);
    if (!deps.isDesktop()) return Promise.resolve(directAssetFileUrl(id));
    const cached = cache.get(id);
    if (cached) {
      touch(cached);
      return Promise.resolve(cached.url);
    }
    const running = pending.get(id);
    if (running) return running;
    const promise = download(id).finally(() => pending.delete(id));
    pending.set(id, promise);
    return promise;
  }

  function getAssetUrl(id: string): string {
    if (!id) return "";
    if (deps.isDesktop()) {
      const cached = cache.get(id);
      if (cached) {
        touch(cached);
        return cached.url;
      }
    }
    return directAssetFileUrl(id);
  }

  function prefetchAssets(ids: ReadonlyArray<string | undefined | null>): void {
    if (!deps.isDesktop()) return;
    const distinct = [...new Set(ids.filter((id): id is string => !!id))];
    for (const id of distinct) {
      // Warm-up only fills free room; it never pushes out what is already held.
      if (totalBytes >= limits.maxBytes) break;
      if (cache.has(id) || pending.has(id)) continue;
      void loadAssetUrl(id).catch(() => undefined);
    }
  }

  function retainAssetUrl(id: string): () => void {
    holds.set(id, (holds.get(id) ?? 0) + 1);
    let released = false;
    return () => {
      if (released) return;
      released = true;
      const left = (holds.get(id) ?? 1) - 1;
      if (left > 0) holds.set(id, left);
      else holds.delete(id);
      evict();
    };
  }

  async function resolveSource(src: string): Promise<string | undefined> {
    if (!src) return undefined;
    if (!deps.isDesktop() || src.startsWith("http")) return src;
    const id = assetIdOfPath(src);
    if (!id) return src;
    try {
      return (await loadAssetUrl(id)) ?? deps.baseUrl() + src;
    } catch {
      return deps.baseUrl() + src;
    }
  }

  return {
    directAssetFileUrl,
    loadAssetUrl,
    getAssetUrl,
    prefetchAssets,
    retainAssetUrl,
    cachedAssetUrl: (id) => (deps.isDesktop() ? cache.get(id)?.url : undefined),
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    resolveSource,
    cachedBytes: () => totalBytes,
  };
}

/** The asset id of a backend file path "/api/assets/<id>/...", or "" when there is none. */
export function assetIdOfPath(src: string): string {
  if (!src.startsWith("/api/assets/")) return "";
  return src.split("/")[3] ?? "";
}
