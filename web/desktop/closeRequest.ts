/**
 * Lets the page answer a close of its desktop window: the handler returns null when
 * nothing holds the page, or the answer of its own question (true: close). Outside the
 * desktop window nothing is registered. Reads the shell's global itself, so it works
 * wherever the page runs.
 */
export function onWindowCloseRequested(handler: () => Promise<boolean> | null): () => void {
  const register = typeof window === "undefined" ? undefined : window.__BREVALON__?.onCloseRequested;
  return register ? register(handler) : () => undefined;
}
