/** The audio library's lists: genres and the page's filters. */
import type { Asset } from "./assetLoader";

/** The genres of a genre text: split at commas, trimmed, empty parts dropped, in their order. */
export function genreParts(genre: string | null | undefined): string[] {
  return (genre ?? "")
    .split(",")
    .map((g) => g.trim())
    .filter(Boolean);
}

/** Every distinct genre of the assets, sorted by UTF-16 code units. */
export function allGenres(assets: readonly Asset[]): string[] {
  const set = new Set(assets.flatMap((a) => genreParts(a.genre)));
  return [...set].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

export interface LibraryFilter {
  search: string;
  /** "all" or a genre */
  genre: string;
  favoritesOnly: boolean;
}

/** The audio assets the player page shows, in the backend's order. */
export function filterAudio(assets: readonly Asset[], f: LibraryFilter, favorites: ReadonlySet<string> | undefined): Asset[] {
  const search = f.search.trim() ? f.search.toLowerCase() : "";
  return assets.filter(
    (a) =>
      a.type === "AUDIO" &&
      (!search || a.originalName.toLowerCase().includes(search)) &&
      (f.genre === "all" || (a.genre ?? "").includes(f.genre)) &&
      (!f.favoritesOnly || !favorites || favorites.has(a.id)),
  );
}
