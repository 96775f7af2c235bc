import { describe, expect, it } from "vitest";
import { waitingScreen } from "../vite.config";

const page = `<style>/* waiting-screen.css */</style><div><!-- waiting-screen quote --></div><!-- quote-rotation quote -->`;

describe("the waiting screen put into the pages", () => {
  it("carries its logo inside the page, so it never paints without it", () => {
    const html = waitingScreen().transformIndexHtml.handler(page);
    const src = /<img src="([^"]+)" alt="Brevalon"/.exec(html)?.[1] ?? "";
    expect(src).toMatch(/^data:image\/png;base64,/);
    const png = Buffer.from(src.slice(src.indexOf(",") + 1), "base64");
    expect([...png.subarray(1, 4)].map((c) => String.fromCharCode(c)).join("")).toBe("PNG");
    expect(png.length).toBeLessThan(16_000); // a small copy, not the full-size logo
    expect(html).toContain('id="quote-notice"');
    expect(html).not.toMatch(/__(SPLASH_LOGO|QUOTE_ID|NOTICE_ID|QUOTES|NOTICE_TEXTS)__/);
  });
});
