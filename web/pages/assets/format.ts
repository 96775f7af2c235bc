/** Sizes and ages of the assets page. */

type T = (key: string, options?: { count: number }) => string;

const UNITS = ["Bytes", "KB", "MB", "GB"];

/**
 * "1.5 KB": the largest unit up to GB under which the value stays at least 1,
 * rounded to two decimals. Sizes past the GB range stay in GB; a size that is
 * not a non-negative number shows as a dash.
 */
export function formatFileSize(bytes: number, t: T): string {
  if (!Number.isFinite(bytes) || bytes < 0) return "—";
  if (bytes === 0) return `0 ${t("bytes")}`;
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const text = String(Math.round(value * 100) / 100);
  return `${text} ${unit === 0 ? t("bytes") : UNITS[unit]}`;
}

const DAY_MS = 86_400_000;

/**
 * "Today", "Yesterday", "3 days ago", "2 weeks ago", else the local date. A time
 * up to a day ahead of this clock (another machine's clock) reads as today; a
 * later one, or a text that is no date, as the date or a dash.
 */
export function formatRelativeDate(date: string | number | Date, t: T, now: number = Date.now()): string {
  const at = new Date(date);
  const time = at.getTime();
  if (Number.isNaN(time)) return "—";
  const diff = now - time;
  if (diff < 0) return -diff < DAY_MS ? t("today") : at.toLocaleDateString();
  const days = Math.floor(diff / DAY_MS);
  if (days === 0) return t("today");
  if (days === 1) return t("yesterday");
  if (days < 7) return t("daysAgo", { count: days });
  if (days < 30) return t("weeksAgo", { count: Math.floor(days / 7) });
  return at.toLocaleDateString();
}
