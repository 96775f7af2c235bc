/**
 * The nonce the shell gave this page's own style element. Browsers hide the attribute
 * once the page has loaded, so the property is read first.
 */
export function pageStyleNonce(): string | undefined {
  const el = document.querySelector<HTMLStyleElement>("style[nonce]");
  const nonce = el?.nonce || el?.getAttribute("nonce") || "";
  return nonce && !nonce.startsWith("__") ? nonce : undefined;
}

// react-hot-toast's styling engine (goober) creates its <style> element when its module
// loads and stamps it with window.__nonce__; this module is imported first so that the
// element carries the page's nonce under the security policy.
const nonce = pageStyleNonce();
if (nonce) (window as unknown as { __nonce__?: string }).__nonce__ = nonce;
