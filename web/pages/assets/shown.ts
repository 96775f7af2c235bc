import type { Asset } from "../../audio/assetLoader";

/** The assets the page shows: the name search and the type filter, in the backend's order. */
export function shownAssets(assets: readonly Asset[], search: string, filter: string): Asset[] {
  const text = search.toLowerCase();
  return assets.filter((a) => (!text || a.originalName.toLowerCase().includes(text)) && (!filter || filter === "all" || a.type === filter));
}

/** What the shown list warms up: each asset, an image once more, and its cover. */
export function warmUpOfShown(assets: readonly Asset[]): string[] {
  return assets.flatMap((a) => [a.id, ...(a.type === "IMAGE" ? [a.id] : []), ...(a.coverAssetId ? [a.coverAssetId] : [])]);
}
