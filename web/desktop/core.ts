/** The page's link to the native side: the global object the desktop shell injects. */

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

interface ShellGlobal {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): Promise<() => void>;
  metadata: { windowLabel: string };
  /** Present in the desktop window: the page is asked before the window closes (see closeRequest). */
  onCloseRequested?(handler: () => Promise<boolean> | null): () => void;
}

declare global {
  interface Window {
    __BREVALON__?: ShellGlobal;
  }
}

function shell(): ShellGlobal | undefined {
  return typeof window === "undefined" ? undefined : window.__BREVALON__;
}

/** True when the page runs inside the desktop shell. */
export function isDesktop(): boolean {
  return shell() !== undefined;
}

/** The text of a rejection: commands reject with plain text, other failures with an Error. */
export function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class NotInDesktopError extends Error {
  constructor(cmd: string) {
    super(`${cmd}: not running inside the desktop app`);
    this.name = "NotInDesktopError";
  }
}

/** Arguments of a call: a JSON object, or raw bytes for the commands that take them. */
export type InvokeArgs = Record<string, unknown> | ArrayBuffer | ArrayBufferView;

/** Calls a native command; rejects with the command's error text (or outside the shell). */
export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  const s = shell();
  if (!s) return Promise.reject(new NotInDesktopError(cmd));
  return s.invoke(cmd, args) as Promise<T>;
}

/** Subscribes to a native event; resolves with the function that ends the subscription. */
export function listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<() => void> {
  const s = shell();
  if (!s) return Promise.reject(new NotInDesktopError(`listen ${event}`));
  return s.listen(event, handler as (event: ShellEvent) => void);
}

/**
 * The DOM event the program sends its pages before it quits (the tray's quit, a
 * termination signal): a listener passes what must finish first to `waitUntil`,
 * and the program waits for it (a few seconds at most).
 */
export const EXIT_EVENT = "brevalon:exit";
export interface ExitDetail {
  waitUntil(work: Promise<unknown>): void;
}
