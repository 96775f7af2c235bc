import { beforeEach, describe, expect, it } from "vitest";
import { appendEditorLog, EDITOR_LOG_KEY } from "./editorLog";

const at = new Date(2026, 0, 2, 13, 4, 5);
const stamp = `[${at.toLocaleTimeString()}] `;
const stored = () => JSON.parse(localStorage.getItem(EDITOR_LOG_KEY)!) as string[];

describe("appendEditorLog", () => {
  beforeEach(() => localStorage.clear());

  it("prefixes the local time and appends oldest first", () => {
    appendEditorLog("[OverlayEditor] one", localStorage, at);
    appendEditorLog("[CanvasArea] two", localStorage, at);
    expect(stored()).toEqual([`${stamp}[OverlayEditor] one`, `${stamp}[CanvasArea] two`]);
  });

  it("keeps 500 lines: the 501st drops the oldest", () => {
    localStorage.setItem(EDITOR_LOG_KEY, JSON.stringify(Array.from({ length: 500 }, (_, i) => `l${i}`)));
    appendEditorLog("new", localStorage, at);
    const lines = stored();
    expect(lines).toHaveLength(500);
    expect(lines[0]).toBe("l1");
    expect(lines[499]).toBe(`${stamp}new`);
  });

  it.each(["not json", "{\"a\":1}", "42"])("replaces a stored value %j by the one new line", (bad) => {
    localStorage.setItem(EDITOR_LOG_KEY, bad);
    appendEditorLog("fresh", localStorage, at);
    expect(stored()).toEqual([`${stamp}fresh`]);
  });

  it("goes on quietly when storage refuses every write", () => {
    const refusing = { getItem: () => null, setItem: () => { throw new Error("quota"); } };
    expect(() => appendEditorLog("x", refusing, at)).not.toThrow();
  });
});
