import toast from "react-hot-toast";
import { cachedAssetUrl, directAssetFileUrl, retainAssetUrl } from "../../audio/assetProxy";
import { readPageToken } from "../../auth/pageToken";
import { isDesktop } from "../../desktop/core";
import { fetch as bridgeFetch } from "../../desktop/http";

/** How long a handed-over address stays valid: the web view reads the file in that time. */
export const DOWNLOAD_HOLD_MS = 60_000;

export interface DownloadDeps {
  isDesktop(): boolean;
  cachedUrl(id: string): string | undefined;
  hold(id: string): () => void;
  fetchFile(url: string, token: string | null): Promise<Response>;
  token(): string | null;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  save(url: string, name: string): void;
  later(fn: () => void, ms: number): void;
  fail(message: string): void;
}

interface DownloadOutcome {
  ok: boolean;
  name: string;
  error: string;
}

let listening = false;
// The desktop saves downloads itself and reports each outcome with a DOM event.
function reportOutcomes() {
  if (listening) return;
  listening = true;
  window.addEventListener("brevalon:download", (e) => {
    const d = (e as CustomEvent<DownloadOutcome>).detail;
    if (d?.ok) toast.success(`Saved to Downloads: ${d.name}`);
    else toast.error(`Download failed: ${d?.error || "unknown error"}`);
  });
}

/** Hands the address to the web view as a download named `name`. */
function clickLink(url: string, name: string) {
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.rel = "noopener";
  document.body.appendChild(a);
  a.click();
  a.remove();
}

const defaults: DownloadDeps = {
  isDesktop,
  cachedUrl: cachedAssetUrl,
  hold: retainAssetUrl,
  fetchFile: (url, token) => bridgeFetch(url, token ? { headers: { Authorization: `Bearer ${token}` } } : undefined),
  token: readPageToken,
  createObjectURL: (blob) => URL.createObjectURL(blob),
  revokeObjectURL: (url) => URL.revokeObjectURL(url),
  save: (url, name) => {
    if (isDesktop()) reportOutcomes();
    clickLink(url, name);
  },
  later: (fn, ms) => void setTimeout(fn, ms),
  fail: (message) => void toast.error(message),
};

/**
 * Saves an asset's file under its name. Inside the desktop the bytes are the
 * authenticated file (the loaded copy, or a fresh download with the token), so a
 * refused or failed request is reported, never saved as the file.
 */
export async function downloadAsset(asset: { id: string; originalName: string }, deps: DownloadDeps = defaults): Promise<void> {
  if (!deps.isDesktop()) return deps.save(directAssetFileUrl(asset.id), asset.originalName);
  const release = deps.hold(asset.id);
  const cached = deps.cachedUrl(asset.id);
  if (cached) {
    deps.save(cached, asset.originalName);
    deps.later(release, DOWNLOAD_HOLD_MS);
    return;
  }
  release();
  let url: string;
  try {
    const res = await deps.fetchFile(directAssetFileUrl(asset.id), deps.token());
    if (!res.ok) throw new Error(`HTTP ${res.status}`);
    url = deps.createObjectURL(await res.blob());
  } catch (error) {
    console.warn(`Download of asset ${asset.id} failed:`, error);
    deps.fail("Failed to download asset");
    return;
  }
  deps.save(url, asset.originalName);
  deps.later(() => deps.revokeObjectURL(url), DOWNLOAD_HOLD_MS);
}
