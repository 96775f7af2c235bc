import type { TFunction } from "i18next";
import { getApiBaseUrl } from "../api/client";

/** The new project both screens create at once, in the current language. */
export function newProjectRecord(t: TFunction): { name: string; description: string } {
  return { name: t("newProject"), description: t("newProjectDescription") };
}

/**
 * The overlay's viewer pages. They live on the backend: inside the desktop the
 * page's own origin only serves the embedded interface.
 */
export function overlayViewerUrl(overlayId: string, kind: "live" | "static" = "live"): string {
  return `${getApiBaseUrl()}/api/overlays/${encodeURIComponent(overlayId)}/${kind}`;
}

export function openOverlayViewer(overlayId: string): Window | null {
  return window.open(overlayViewerUrl(overlayId), "_blank", "width=1920,height=1080");
}

/** The settings sent when the project panel is saved: other keys kept, an empty id removed. */
export function settingsWithTwitchId(
  current: Record<string, unknown> | undefined,
  twitchUserId: string,
): Record<string, unknown> {
  const next = { ...(current ?? {}) };
  if (twitchUserId) next.twitchUserId = twitchUserId;
  else delete next.twitchUserId;
  return next;
}
