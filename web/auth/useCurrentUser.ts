import { useQuery } from "@tanstack/react-query";
import { PLACEHOLDER_EMAIL, SYNTHETIC_MAIL_DOMAIN } from "./session";

export interface CurrentUser {
  id: string;
  email: string;
  role: string;
  language: string;
  createdAt: string;
  twitchUserId?: string;
  twitchUsername?: string;
  twitchAvatarUrl?: string;
}

const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);

/** The signed-in user as browser storage describes it, or null. Never asks the backend. */
export function readCurrentUser(): CurrentUser | null {
  const stored = localStorage.getItem("user");
  if (stored !== null) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(stored);
    } catch {
      parsed = null;
    }
    if (parsed && typeof parsed === "object") {
      const u = parsed as Record<string, unknown>;
      const user: CurrentUser = {
        id: text(u.id) ?? "desktop-user",
        email: text(u.email) ?? PLACEHOLDER_EMAIL,
        role: text(u.role) ?? "USER",
        language: text(u.language) ?? "de",
        createdAt: text(u.createdAt) ?? new Date().toISOString(),
      };
      if (text(u.twitchUserId)) user.twitchUserId = text(u.twitchUserId);
      if (text(u.twitchUsername)) user.twitchUsername = text(u.twitchUsername);
      if (text(u.twitchAvatarUrl)) user.twitchAvatarUrl = text(u.twitchAvatarUrl);
      return user;
    }
    localStorage.removeItem("user");
  }

  const name = localStorage.getItem("twitch_username");
  if (name) {
    const user: CurrentUser = {
      id: "desktop-user",
      email: localStorage.getItem("email") || `${name}@${SYNTHETIC_MAIL_DOMAIN}`,
      role: "USER",
      language: "de",
      createdAt: new Date().toISOString(),
      twitchUsername: name,
    };
    const avatar = localStorage.getItem("twitch_avatar_url");
    if (avatar) user.twitchAvatarUrl = avatar;
    return user;
  }
  return null;
}

export function useCurrentUser() {
  return useQuery({ queryKey: ["currentUser"], queryFn: readCurrentUser });
}
