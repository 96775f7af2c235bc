import { describe, expect, it } from "vitest";
import { formatDate, formatDateTime } from "./dates";

describe("dates in the interface's language", () => {
  it.each([
    ["de", "2024-05-01T10:00:00.000Z", "01.05.2024", "01.05.2024, 12:00"],
    ["en", "2024-05-01T10:00:00.000Z", "May 1, 2024", "May 1, 2024, 12:00 PM"],
    // Late evening in UTC is the next day in Berlin.
    ["de", "2024-12-31T23:30:00Z", "01.01.2025", "01.01.2025, 00:30"],
  ])("%s: %s reads %s, with its time %s", (language, value, date, dateTime) => {
    expect(formatDate(value, language, "Europe/Berlin")).toBe(date);
    expect(formatDateTime(value, language, "Europe/Berlin").replace(/\u202f/g, " ")).toBe(dateTime);
  });

  it.each([
    ["not a date", "not a date"],
    ["", ""],
    [undefined, ""],
    [null, ""],
  ])("%j is shown as it came", (value, shown) => {
    expect(formatDate(value, "de")).toBe(shown);
    expect(formatDateTime(value, "en")).toBe(shown);
  });
});
