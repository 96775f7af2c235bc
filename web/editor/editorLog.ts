export const EDITOR_LOG_KEY = "brevalon_editor_logs";
export const EDITOR_LOG_LIMIT = 500;

type LogStorage = Pick<Storage, "getItem" | "setItem">;

function defaultStorage(): LogStorage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

/** Appends one line to the editor's log ring in browser storage (last 500 lines kept). */
export function appendEditorLog(
  message: string,
  storage: LogStorage | undefined = defaultStorage(),
  now: Date = new Date(),
): void {
  if (!storage) return;
  const line = `[${now.toLocaleTimeString()}] ${message}`;
  try {
    const raw = storage.getItem(EDITOR_LOG_KEY);
    const parsed: unknown = raw === null ? [] : JSON.parse(raw);
    if (!Array.isArray(parsed)) throw new Error("not a list");
    const lines = parsed.slice(-(EDITOR_LOG_LIMIT - 1));
    lines.push(line);
    storage.setItem(EDITOR_LOG_KEY, JSON.stringify(lines));
  } catch {
    try {
      storage.setItem(EDITOR_LOG_KEY, JSON.stringify([line]));
    } catch {
      // Storage refuses even one line: the log is best-effort, the editor goes on.
    }
  }
}
