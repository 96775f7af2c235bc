import { getToken, storeToken } from "../desktop/commands";
import { isDesktop } from "../desktop/core";

// The page's copy of the login token. Inside the desktop the native store keeps the
// token protected ("auth.dat"); the page's copy stays out of the web view's persisted
// storage, in session storage (kept in memory, across reloads, gone with the program),
// and start-up restores it from the native store. A plain browser keeps it in local
// storage.
const KEY = "token";

const area = (): Storage => (isDesktop() ? sessionStorage : localStorage);

export function readPageToken(): string | null {
  return area().getItem(KEY);
}

export function writePageToken(token: string): void {
  area().setItem(KEY, token);
}

export function removePageToken(): void {
  sessionStorage.removeItem(KEY);
  localStorage.removeItem(KEY);
}

/**
 * Inside the desktop, takes the clear copy an earlier version left in local storage out
 * of it; returns that token (null when there was none, or outside the desktop).
 */
export function takeLegacyToken(): string | null {
  if (!isDesktop()) return null;
  const token = localStorage.getItem(KEY);
  if (token !== null) localStorage.removeItem(KEY);
  return token || null;
}

/**
 * Start-up: the native store's token becomes the page's copy, before the first screen.
 * A clear copy an earlier version left in local storage goes; when the native store has
 * no token, that one moves into it (stored protected) instead of being lost.
 */
export async function restorePageToken(): Promise<void> {
  const legacy = takeLegacyToken();
  try {
    const token = await getToken();
    console.log("[DEBUG] main get_token:", !!token);
    const kept = token || legacy;
    if (kept) {
      writePageToken(kept);
      console.log("[DEBUG] main token saved to sessionStorage");
    }
    if (!token && legacy) await storeToken(legacy);
  } catch (error) {
    console.error("[DEBUG] main get_token error:", error);
  }
}
