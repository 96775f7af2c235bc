import { useEffect, useRef } from "react";
import { loadAssetUrl, retainAssetUrl } from "../../audio/assetProxy";
import { assetIdOfPath } from "../../audio/assetLoader";
import type { OverlayElement } from "../overlayTypes";

export type ImageLoader = (src: string) => Promise<{ width: number; height: number }>;

function loadOffscreen(src: string): Promise<{ width: number; height: number }> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve({ width: img.naturalWidth, height: img.naturalHeight });
    img.onerror = () => reject(new Error(`cannot load ${src}`));
    img.src = src;
  });
}

/**
 * Loads the picture of `src` and gives its size: asset paths through the asset loader
 * (the file held while it loads), anything else as it is. Null when there is no address.
 */
async function probeSize(src: string, load: ImageLoader): Promise<{ width: number; height: number } | null> {
  if (!src.startsWith("/api/assets/")) return load(src);
  const id = assetIdOfPath(src);
  const release = id ? retainAssetUrl(id) : undefined;
  try {
    const address = await loadAssetUrl(id);
    return address ? await load(address) : null;
  } finally {
    release?.();
  }
}

/**
 * Asks once per image element, while the editor is open, for the natural size of a
 * picture whose size is not known, and stores it without a snapshot. Failures are dropped.
 */
export function useNaturalSizeProbe(
  elements: readonly OverlayElement[],
  store: (id: string, size: { naturalWidth: number; naturalHeight: number }) => void,
  load: ImageLoader = loadOffscreen,
) {
  const probed = useRef(new Set<string>());
  useEffect(() => {
    for (const el of elements) {
      if (el.type !== "image" || !el.src || (el.naturalWidth && el.naturalHeight) || probed.current.has(el.id)) continue;
      probed.current.add(el.id);
      const { id, src } = el;
      void (async () => {
        try {
          const size = await probeSize(src, load);
          if (size && size.width > 0 && size.height > 0) store(id, { naturalWidth: size.width, naturalHeight: size.height });
        } catch {
          // An image that does not load keeps its unknown size.
        }
      })();
    }
  }, [elements, store, load]);
}
