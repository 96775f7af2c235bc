import type { CommandSocket, Payload } from "./OverlayCommandManager";

/** What the channel needs of a Socket.IO client socket. */
export interface ChannelSocket extends CommandSocket {
  on(event: "connect", handler: () => void): unknown;
  disconnect(): unknown;
}

export interface ChannelOptions {
  auth?: { token: string };
  withCredentials: boolean;
}

export type SocketFactory = (url: string, options: ChannelOptions) => ChannelSocket;

export interface OpenChannelArgs {
  baseUrl: string;
  overlayId: string;
  desktop: boolean;
  token: string | null;
  connect: SocketFactory;
}

/**
 * Opens the editor's live channel for one overlay. Every connection, first or
 * renewed by the client's own reconnection, joins the overlay's room.
 */
export function openCommandChannel({ baseUrl, overlayId, desktop, token, connect }: OpenChannelArgs): ChannelSocket {
  // Inside the desktop the token travels in the handshake only; cookies are for the browser.
  const options: ChannelOptions = desktop
    ? { withCredentials: false, ...(token ? { auth: { token } } : {}) }
    : { withCredentials: true };
  const socket = connect(baseUrl, options);
  socket.on("connect", () => {
    socket.emit("overlay:join", { overlayId } satisfies Payload);
  });
  return socket;
}

/** Leaves the room (only over a live connection, so nothing is buffered) and disconnects. */
export function closeCommandChannel(socket: ChannelSocket, overlayId: string): void {
  if (socket.connected) socket.emit("overlay:leave", { overlayId });
  socket.disconnect();
}
