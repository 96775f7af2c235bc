import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const quotes: string[] = JSON.parse(readFileSync(join(__dirname, "quotes.json"), "utf8"));
const script = readFileSync(join(__dirname, "rotation.js"), "utf8")
  .replace("__QUOTES__", JSON.stringify(quotes))
  .replace("__QUOTE_ID__", "quote")
  .replace("__NOTICE_ID__", "notice")
  .replace("__NOTICE_TEXTS__", JSON.stringify({ de: "", en: "" }));

describe("quote rotation of the waiting screens", () => {
  let el: HTMLParagraphElement;
  beforeEach(() => {
    vi.useFakeTimers();
    el = document.createElement("p");
    el.id = "quote";
    el.textContent = "Stream wird vorbereitet...";
    document.body.append(el);
    new Function(script)();
  });
  afterEach(() => {
    vi.clearAllTimers();
    vi.useRealTimers();
    el.remove();
  });

  it("fades out every 2.5 s and shows the next quote 0.3 s later, the list in order and round again", () => {
    vi.advanceTimersByTime(2499);
    expect(el.textContent).toBe("Stream wird vorbereitet...");
    vi.advanceTimersByTime(1);
    expect(el.style.opacity).toBe("0");
    vi.advanceTimersByTime(300);
    expect([el.textContent, el.style.opacity]).toEqual([quotes[1], "1"]);
    vi.advanceTimersByTime(12 * 2500); // the 13th rotation
    expect(el.textContent).toBe("Frames werden gedroppt... nein, Spaß!");
    vi.advanceTimersByTime(7 * 2500); // the 20th: the first again
    expect(el.textContent).toBe(quotes[0]);
  });

  it("stops once its element has left the page", () => {
    vi.advanceTimersByTime(2800);
    el.remove();
    vi.advanceTimersByTime(10 * 2500);
    expect(el.textContent).toBe(quotes[1]);
    expect(vi.getTimerCount()).toBe(0);
  });
});
