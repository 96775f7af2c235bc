// Native objects the page holds by id, and channels the native side sends
// messages through. The on-demand modules (opener, updater) take these from
// the main bundle rather than carrying copies.
import { invoke, listen } from "./core";

type UnlistenFn = () => void;

/** A native object held by id; close() releases it. */
export class Resource {
  readonly #rid: number;

  constructor(rid: number) {
    this.#rid = rid;
  }

  get rid(): number {
    return this.#rid;
  }

  async close(): Promise<void> {
    await invoke("plugin:resources|close", { rid: this.#rid });
  }
}

function channelId(): number {
  const a = new Uint32Array(1);
  crypto.getRandomValues(a);
  return a[0];
}

/** Messages from a native call back to the page; passed to invoke as its id. */
export class Channel<T = unknown> {
  readonly id = channelId();
  #onmessage: (message: T) => void = () => {};
  #unlisten: Promise<UnlistenFn> | null;

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.#onmessage = onmessage;
    this.#unlisten = listen<T>(`__channel__:${this.id}`, (e) => this.#onmessage(e.payload)).catch(() => () => {});
  }

  set onmessage(handler: (message: T) => void) {
    this.#onmessage = handler;
  }

  get onmessage(): (message: T) => void {
    return this.#onmessage;
  }

  /** Stops listening. */
  async close(): Promise<void> {
    const pending = this.#unlisten;
    this.#unlisten = null;
    if (pending) (await pending)();
  }

  toJSON(): number {
    return this.id;
  }
}
