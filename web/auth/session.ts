import { appendToRing, LOGIN_LOG_KEY } from "../api/logRing";
import { removePageToken } from "./pageToken";

/** Shown in place of a stored login token: it tells only that one is there. */
export const TOKEN_MARKER = "•••••••• (stored)";

/** Domain of the made-up addresses of users whose login reply has no e-mail. */
export const SYNTHETIC_MAIL_DOMAIN = "users.brevalon.invalid";
export const PLACEHOLDER_EMAIL = `unknown@${SYNTHETIC_MAIL_DOMAIN}`;

export const LOGIN_KEYS = ["token", "user", "twitch_username", "email", "twitch_avatar_url"] as const;

/** Removes the browser-side login: the page's token copy, wherever it is kept, and the login keys. */
export function clearLoginKeys(): void {
  removePageToken();
  for (const key of LOGIN_KEYS) localStorage.removeItem(key);
}

/** A fresh login session id, always from the platform's cryptographic random source. */
export function createSessionId(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  const random = Array.from(bytes, (b) => b.toString(36).padStart(2, "0")).join("");
  return random + Date.now().toString(36);
}

/** The session id as logs show it. */
export const shortId = (id: string) => `${id.slice(0, 8)}...`;

export const appendLoginLog = (message: string) => appendToRing(LOGIN_LOG_KEY, message, 100);
