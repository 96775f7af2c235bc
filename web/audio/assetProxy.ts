import { useEffect, useLayoutEffect, useState, useSyncExternalStore } from "react";
import { getApiBaseUrl } from "../api/client";
import { readPageToken } from "../auth/pageToken";
import { isDesktop } from "../desktop/core";
import { fetch as bridgeFetch } from "../desktop/http";
import { assetIdOfPath, createAssetLoader } from "./assetLoader";

export type { Asset } from "./assetLoader";

const loader = createAssetLoader({
  isDesktop,
  baseUrl: getApiBaseUrl,
  token: readPageToken,
  loadFetch: async () => bridgeFetch,
  createObjectURL: (blob) => URL.createObjectURL(blob),
  revokeObjectURL: (url) => URL.revokeObjectURL(url),
  warn: (...args) => console.warn(...args),
});

export const { directAssetFileUrl, loadAssetUrl, getAssetUrl, prefetchAssets, retainAssetUrl, cachedAssetUrl } = loader;

/**
 * The address of an asset's file for an element that shows it (a cover, a
 * thumbnail): held while the component is mounted, loaded when not cached yet,
 * and updated when the loaded file arrives. Undefined for no id.
 */
export function useAssetFileUrl(id: string | null | undefined): string | undefined {
  const key = id ?? "";
  const cached = useSyncExternalStore(loader.subscribe, () => (key ? loader.cachedAssetUrl(key) : undefined));
  // A layout effect: the hold is in place before anything else can run and evict.
  useLayoutEffect(() => {
    if (!key) return;
    const release = loader.retainAssetUrl(key);
    void loader.loadAssetUrl(key).catch(() => undefined);
    return release;
  }, [key]);
  if (!key) return undefined;
  return cached ?? loader.directAssetFileUrl(key);
}

/** The address to put into an element for `src`; undefined while there is none. */
export function useAssetUrl(src: string | undefined): string | undefined {
  const [url, setUrl] = useState<string | undefined>(undefined);
  useEffect(() => {
    let current = true;
    const id = src && isDesktop() ? assetIdOfPath(src) : "";
    // Held while this element shows it, so the cache never revokes a URL in use.
    const release = id ? loader.retainAssetUrl(id) : undefined;
    setUrl(undefined);
    void loader.resolveSource(src ?? "").then((resolved) => {
      if (current) setUrl(resolved);
    });
    return () => {
      current = false;
      release?.();
    };
  }, [src]);
  return url;
}
