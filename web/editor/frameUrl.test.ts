import { describe, expect, it } from "vitest";
import { safeFrameUrl } from "./frameUrl";

describe("safeFrameUrl", () => {
  it.each<[string | undefined, string]>([
    [undefined, "about:blank"],
    ["", "about:blank"],
    ["https://example.com/", "https://example.com/"],
    ["http://127.0.0.1:8080/widget?x=1", "http://127.0.0.1:8080/widget?x=1"],
    ["javascript:alert(1)", "about:blank"],
    [" JavaScript:alert(1)", "about:blank"],
    ["data:text/html,<script>x</script>", "about:blank"],
    ["file:///etc/passwd", "about:blank"],
    ["brevalon://localhost/index.html", "about:blank"],
    ["/api/overlays/1/live", "about:blank"],
    ["https://app.local/#/settings", "about:blank"],
    ["HTTPS://APP.LOCAL/x", "about:blank"],
    ["not a url", "about:blank"],
  ])("%j loads %j", (url, expected) => {
    expect(safeFrameUrl(url, "https://app.local")).toBe(expected);
  });
});
