import { describe, expect, it } from "vitest";
import { closeCommandChannel, openCommandChannel, type ChannelOptions } from "./commandChannel";
import { OverlayCommandManager, type Payload } from "./OverlayCommandManager";

class FakeIo {
  connected = false;
  url = "";
  options?: ChannelOptions;
  sent: Array<[string, Payload]> = [];
  disconnected = false;
  private handlers: Array<() => void> = [];
  on(_event: "connect", handler: () => void) {
    this.handlers.push(handler);
  }
  emit(event: string, payload: Payload) {
    this.sent.push([event, payload]);
  }
  disconnect() {
    this.connected = false;
    this.disconnected = true;
  }
  connectNow() {
    this.connected = true;
    this.handlers.forEach((h) => h());
  }
}

function open(desktop: boolean, token: string | null) {
  const io = new FakeIo();
  const socket = openCommandChannel({
    baseUrl: "https://backend.test",
    overlayId: "ov1",
    desktop,
    token,
    connect: (url, options) => {
      io.url = url;
      io.options = options;
      return io;
    },
  });
  return { io, socket };
}

describe("command channel", () => {
  it.each<[boolean, string | null, ChannelOptions]>([
    [true, "tok", { withCredentials: false, auth: { token: "tok" } }],
    [true, null, { withCredentials: false }],
    [false, "tok", { withCredentials: true }],
  ])("desktop %s with token %s connects with %j", (desktop, token, options) => {
    const { io } = open(desktop, token);
    expect(io.url).toBe("https://backend.test");
    expect(io.options).toEqual(options);
  });

  it("joins the room on every connection before any command of the manager", () => {
    const { io, socket } = open(true, "tok");
    const m = new OverlayCommandManager();
    m.setSocket(socket);
    m.setOverlayId("ov1");
    m.emitMove("a", 1, 1); // before the connection: dropped, not buffered
    io.connectNow();
    m.emitMove("a", 2, 2);
    io.connected = false; // the link drops and the client reconnects by itself
    m.emitMove("a", 3, 3);
    io.connectNow();
    m.emitMove("a", 4, 4);
    expect(io.sent.map(([e, p]) => (e === "element:move" ? `${e}@${p.x}` : e))).toEqual([
      "overlay:join",
      "element:move@2",
      "overlay:join",
      "element:move@4",
    ]);
    expect(io.sent[0][1]).toEqual({ overlayId: "ov1" });
  });

  it("closing leaves the room and disconnects; a dead link only disconnects", () => {
    const live = open(true, "tok");
    live.io.connectNow();
    closeCommandChannel(live.socket, "ov1");
    expect(live.io.sent.at(-1)).toEqual(["overlay:leave", { overlayId: "ov1" }]);
    expect(live.io.disconnected).toBe(true);

    const dead = open(true, "tok");
    closeCommandChannel(dead.socket, "ov1");
    expect(dead.io.sent).toEqual([]);
    expect(dead.io.disconnected).toBe(true);
  });
});
