/**
 * The nonce the shell gave this page's own style element. Browsers hide the attribute
 * once the page has loaded, so the property is read first.
 */
export function pageStyleNonce(): string | undefined {
  const el = document.querySelector<HTMLStyleElement>("style[nonce]");
  const nonce = el?.nonce || el?.getAttribute("nonce") || "";
  return nonce && !nonce.startsWith("__") ? nonce : undefined;
}
