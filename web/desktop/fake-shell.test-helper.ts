// A stand-in for the shell's injected object in web tests: records calls and
// answers them through a handler the test gives.
import type { ShellEvent } from "./core";

type UnlistenFn = () => void;

export interface Call {
  cmd: string;
  args: unknown;
}

export class FakeShell {
  calls: Call[] = [];
  #listeners = new Map<number, { event: string; handler: (e: ShellEvent<unknown>) => void }>();
  #next = 1;

  constructor(public handler: (cmd: string, args: unknown) => unknown | Promise<unknown>) {}

  install(): void {
    // Node-environment tests have no window of their own.
    const g = globalThis as { window?: Window };
    g.window ??= globalThis as unknown as Window;
    window.__BREVALON__ = {
      invoke: (cmd: string, args?: unknown) => {
        this.calls.push({ cmd, args });
        try {
          return Promise.resolve(this.handler(cmd, args));
        } catch (e) {
          return Promise.reject(e);
        }
      },
      listen: (event: string, handler: (e: ShellEvent<unknown>) => void) => {
        const id = this.#next++;
        this.#listeners.set(id, { event, handler });
        const unlisten: UnlistenFn = () => this.#listeners.delete(id);
        return Promise.resolve(unlisten);
      },
      metadata: { windowLabel: "main" },
    };
  }

  emit(event: string, payload: unknown): void {
    for (const [id, l] of this.#listeners) if (l.event === event) l.handler({ event, id, payload });
  }

  listenerCount(): number {
    return this.#listeners.size;
  }

  named(cmd: string): Call[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }
}

export function uninstall(): void {
  if (typeof window !== "undefined") delete window.__BREVALON__;
}
