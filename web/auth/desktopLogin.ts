import { getApiBaseUrl } from "../api/client";
import { storeToken } from "../desktop/commands";
import { fetch as bridgeFetch } from "../desktop/http";
import { writePageToken } from "./pageToken";
import { createSessionId, shortId, SYNTHETIC_MAIL_DOMAIN } from "./session";

export type LoginStatus = "idle" | "polling" | "success";

export const POLL_INTERVAL_MS = 2000;
export const POLL_ATTEMPTS = 150;

/** What the login flow needs of the screen. */
export interface LoginUi {
  t(key: string): string;
  /** The interface's language now, kept in the new user record (the login reply has none). */
  language: string;
  setStatus(status: LoginStatus): void;
  setMessage(message: string): void;
  /** Re-reads the stored token for the debug panel. */
  refreshToken(): void;
  log(line: string): void;
  navigate(path: string): void;
  reload(): void;
}

interface TokenPollReply {
  found?: boolean;
  token?: string;
  user_id?: string;
  twitch_username?: string;
  email?: string;
  twitch_avatar_url?: string;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const messageOf = (e: unknown) => (e instanceof Error && e.message ? e.message : String(e));

/**
 * Keeps a successful poll's login in browser storage. The reply carries no language, and a
 * record without one reads as German: the language in use goes into the record instead.
 */
export function saveLogin(reply: TokenPollReply, token: string, language: string): void {
  writePageToken(token);
  if (reply.twitch_username) localStorage.setItem("twitch_username", reply.twitch_username);
  if (reply.email) localStorage.setItem("email", reply.email);
  if (reply.twitch_avatar_url) localStorage.setItem("twitch_avatar_url", reply.twitch_avatar_url);
  const user = {
    id: reply.user_id || "desktop-user",
    email: reply.email || `${reply.twitch_username}@${SYNTHETIC_MAIL_DOMAIN}`,
    role: "USER",
    language: language || undefined,
    createdAt: new Date().toISOString(),
    twitchUsername: reply.twitch_username || undefined,
    twitchAvatarUrl: reply.twitch_avatar_url || undefined,
  };
  localStorage.setItem("user", JSON.stringify(user));
}

/** One poll of the backend; true when the token arrived and the login went through. */
export async function pollOnce(sessionId: string, ui: LoginUi): Promise<boolean> {
  ui.log(`Polling ${shortId(sessionId)}`);
  try {
    const res = await bridgeFetch(
      `${getApiBaseUrl()}/api/twitch/token-poll?session_id=${encodeURIComponent(sessionId)}`,
      { method: "GET" },
    );
    ui.log(`HTTP ${res.status}`);
    if (!res.ok) {
      ui.log(`ERROR: HTTP ${res.status}`);
      return false;
    }
    const reply = (await res.json()) as TokenPollReply;
    ui.log(`found=${String(reply.found)}`);
    if (reply.found !== true || !reply.token) {
      ui.log("Token not yet available");
      return false;
    }

    saveLogin(reply, reply.token, ui.language);
    ui.refreshToken();
    ui.setStatus("success");
    ui.setMessage(ui.t("tokenReceived"));
    ui.log("Token received, saving...");
    try {
      await storeToken(reply.token);
      ui.log("Native token store OK");
    } catch (e) {
      ui.log(`Native token store FAILED: ${messageOf(e)}`);
    }

    ui.log(`Navigating to /projects... (current=${window.location.pathname})`);
    try {
      ui.navigate("/projects");
      ui.log("navigate() called");
    } catch (e) {
      ui.log(`navigate() ERR: ${messageOf(e)}`);
    }
    setTimeout(() => {
      const hash = window.location.hash || "#";
      ui.log(`After navigate: hash=${hash}`);
      if (hash === "#" || hash === "#/" || hash === "#/login") {
        ui.log("Reloading as fallback...");
        ui.reload();
      }
    }, 1000);
    return true;
  } catch (e) {
    ui.log(`FETCH ERR: ${messageOf(e)}`);
    return false;
  }
}

/** The desktop login: opens the backend's login page in the system browser and polls for the token. */
export async function runDesktopLogin(ui: LoginUi): Promise<void> {
  const sessionId = createSessionId();
  ui.setStatus("polling");
  ui.setMessage(ui.t("browserOpened"));
  ui.log(`session_id=${shortId(sessionId)}`);
  const loginUrl = `${getApiBaseUrl()}/api/twitch/auth?desktop=true&session_id=`;
  ui.log(`Opening ${loginUrl}${shortId(sessionId)}`);

  try {
    const { open } = await import("../desktop/opener");
    ui.log("Shell plugin loaded, opening browser...");
    await open(loginUrl + encodeURIComponent(sessionId));
    ui.log("Browser opened");
  } catch (e) {
    ui.log(`Browser open ERR: ${messageOf(e)}`);
    ui.setStatus("idle");
    ui.setMessage(ui.t("browserOpenError"));
    return;
  }

  for (let attempt = 1; attempt <= POLL_ATTEMPTS; attempt++) {
    await sleep(POLL_INTERVAL_MS);
    ui.log(`Attempt ${attempt}/${POLL_ATTEMPTS}`);
    if (await pollOnce(sessionId, ui)) return;
  }
  ui.setStatus("idle");
  ui.setMessage(ui.t("timeoutError"));
  ui.log(`Timeout after ${POLL_ATTEMPTS} attempts`);
}
