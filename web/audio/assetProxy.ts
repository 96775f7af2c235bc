import { useEffect, useState } from "react";
import { getApiBaseUrl } from "../api/client";
import { isDesktop } from "../desktop/core";
import { fetch as bridgeFetch } from "../desktop/http";
import { assetIdOfPath, createAssetLoader } from "./assetLoader";

export type { Asset } from "./assetLoader";

const loader = createAssetLoader({
  isDesktop,
  baseUrl: getApiBaseUrl,
  token: () => localStorage.getItem("token"),
  loadFetch: async () => bridgeFetch,
  createObjectURL: (blob) => URL.createObjectURL(blob),
  revokeObjectURL: (url) => URL.revokeObjectURL(url),
  warn: (...args) => console.warn(...args),
});

export const { directAssetFileUrl, loadAssetUrl, getAssetUrl, prefetchAssets } = loader;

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
