import { useEffect } from "react";
import { io } from "socket.io-client";
import { getApiBaseUrl } from "../api/client";
import { readPageToken } from "../auth/pageToken";
import { isDesktop } from "../desktop/core";
import { closeCommandChannel, openCommandChannel } from "./commandChannel";
import type { OverlayCommandManager } from "./OverlayCommandManager";

/** Keeps the live channel open while the editor has an overlay id, and hands it to the manager. */
export function useCommandChannel(overlayId: string, manager: OverlayCommandManager): void {
  useEffect(() => {
    if (!overlayId) return;
    const socket = openCommandChannel({
      baseUrl: getApiBaseUrl(),
      overlayId,
      desktop: isDesktop(),
      token: readPageToken(),
      connect: (url, options) => io(url, options),
    });
    manager.setSocket(socket);
    manager.setOverlayId(overlayId);
    return () => {
      closeCommandChannel(socket, overlayId);
      manager.setSocket(null);
    };
  }, [overlayId, manager]);
}
