import { describe, expect, it } from "vitest";
import { formatFileSize, formatRelativeDate } from "./format";

const t = (key: string, o?: { count: number }) => (o ? `${key}:${o.count}` : key);

describe("formatFileSize", () => {
  it.each<[number, string]>([
    [0, "0 bytes"],
    [500, "500 bytes"],
    [1023, "1023 bytes"],
    [1024, "1 KB"],
    [1536, "1.5 KB"],
    [1048576, "1 MB"],
    [1500000, "1.43 MB"],
    [1024 ** 3, "1 GB"],
    [5 * 1024 ** 4, "5120 GB"],
    [Number.MAX_SAFE_INTEGER, "8388608 GB"],
    [0.5, "0.5 bytes"],
    [-1, "—"],
    [Number.NaN, "—"],
    [Number.POSITIVE_INFINITY, "—"],
  ])("%s → %s", (bytes, text) => expect(formatFileSize(bytes, t)).toBe(text));
});

describe("formatRelativeDate", () => {
  const now = Date.UTC(2024, 5, 30, 12);
  const ago = (days: number, hours = 0) => new Date(now - days * 86_400_000 - hours * 3_600_000).toISOString();
  it.each<[string, string, string]>([
    ["an hour ago", ago(0, 1), "today"],
    ["25 hours ago", ago(1, 1), "yesterday"],
    ["3 days ago", ago(3), "daysAgo:3"],
    ["8 days ago", ago(8), "weeksAgo:1"],
    ["29 days ago", ago(29), "weeksAgo:4"],
    ["30 days ago", ago(30), new Date(ago(30)).toLocaleDateString()],
    ["a few minutes ahead", ago(0, -0.1), "today"],
    ["a week ahead", ago(-7), new Date(ago(-7)).toLocaleDateString()],
    ["no date", "not a date", "—"],
  ])("%s", (_label, date, text) => expect(formatRelativeDate(date, t, now)).toBe(text));
});
