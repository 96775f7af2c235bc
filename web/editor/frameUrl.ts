/**
 * The address a browser-source frame may load: only absolute http(s) pages of
 * another origin. Anything else (script, data, file or relative addresses, and
 * the app's own origin, whose pages would run with the app's rights) is blank.
 */
export function safeFrameUrl(url: string | undefined, ownOrigin: string = globalThis.location?.origin ?? ""): string {
  if (!url) return "about:blank";
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return "about:blank";
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return "about:blank";
  if (ownOrigin && parsed.origin === ownOrigin) return "about:blank";
  return parsed.href;
}
