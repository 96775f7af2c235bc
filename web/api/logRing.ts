/** Log rings in browser storage: JSON arrays of "[time] message" lines, oldest first. */

export const API_LOG_KEY = "brevalon_api_logs";
export const LOGIN_LOG_KEY = "brevalon_debug_logs";
export const EDITOR_LOG_KEY = "brevalon_editor_logs";
export const LOG_RING_KEYS = [LOGIN_LOG_KEY, API_LOG_KEY, EDITOR_LOG_KEY] as const;

/**
 * Appends one line, keeping at most `limit` lines. Any failure (stored text that is
 * not a JSON list, storage full) drops the line and leaves the ring as it was.
 */
export function appendToRing(key: string, message: string, limit: number): void {
  try {
    const stored = localStorage.getItem(key);
    const lines: unknown = stored === null ? [] : JSON.parse(stored);
    if (!Array.isArray(lines)) return;
    const next = lines.slice(-(limit - 1));
    next.push(`[${new Date().toLocaleTimeString()}] ${message}`);
    localStorage.setItem(key, JSON.stringify(next));
  } catch {
    // a log line is never worth a failure
  }
}

/** The ring's lines; absent, unreadable or non-list content reads as empty. */
export function readRing(key: string): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(key) ?? "[]");
    return Array.isArray(parsed) ? parsed.map(String) : [];
  } catch {
    return [];
  }
}

export const appendApiLog = (message: string) => appendToRing(API_LOG_KEY, message, 100);
