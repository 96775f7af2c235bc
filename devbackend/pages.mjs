// HTML pages the development backend serves: the Twitch login stand-in and the viewers.

export const escapeHtml = (s) =>
  String(s ?? "").replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]);

const shell = (title, body) => `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<style>
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:#0e0e10;color:#efeff1;font-family:system-ui,sans-serif}
main{background:#18181b;border-radius:12px;padding:32px;width:360px;box-shadow:0 8px 32px #0008}
h1{font-size:20px;margin:0 0 8px;color:#bf94ff}p{color:#adadb8;font-size:14px}
label{display:block;font-size:13px;margin:16px 0 6px}input{box-sizing:border-box;width:100%;padding:8px;border-radius:6px;border:1px solid #3a3a3d;background:#0e0e10;color:#efeff1}
button{margin-top:20px;width:100%;padding:10px;border:0;border-radius:6px;background:#9147ff;color:#fff;font-weight:600;cursor:pointer}
</style></head><body><main>${body}</main></body></html>`;

export function loginPage({ sessionId, desktop }) {
  return shell(
    "Log in with Twitch (development)",
    `<h1>Twitch (development login)</h1>
<p>This stands in for Twitch's authorization page. Confirm to log in to Brevalon.</p>
<form method="post" action="/api/twitch/auth/confirm">
<input type="hidden" name="session_id" value="${escapeHtml(sessionId)}">
<input type="hidden" name="desktop" value="${desktop ? "true" : "false"}">
<label for="username">Twitch user name</label>
<input id="username" name="username" value="devstreamer" autocomplete="off">
<button type="submit" id="authorize">Authorize Brevalon</button>
</form>`,
  );
}

export function loginDonePage(username) {
  return shell(
    "Logged in",
    `<h1>Logged in as ${escapeHtml(username)}</h1><p id="done">You can close this window and return to the Brevalon app.</p>`,
  );
}

function elementHtml(el) {
  if (el.hidden) return "";
  const box = [
    "position:absolute",
    `left:${Number(el.x) || 0}px`,
    `top:${Number(el.y) || 0}px`,
    `width:${Number(el.width) || 0}px`,
    `height:${Number(el.height) || 0}px`,
    `transform:rotate(${Number(el.rotation) || 0}deg)`,
    `opacity:${(el.opacity ?? 100) / 100}`,
    `z-index:${Number(el.zIndex) || 0}`,
    `border-radius:${Number(el.borderRadius) || 0}px`,
  ];
  if (el.useGradient) box.push(`background:linear-gradient(${Number(el.gradientAngle) || 0}deg,${el.gradientStart},${el.gradientEnd})`);
  else if (el.backgroundColor) box.push(`background:${el.backgroundColor}`);
  if (el.type === "text") {
    box.push(`color:${el.color ?? "#fff"}`, `font-size:${Number(el.fontSize) || 24}px`, `font-family:${el.fontFamily ?? "sans-serif"}`);
    return `<div style="${escapeHtml(box.join(";"))}">${escapeHtml(el.content)}</div>`;
  }
  if (el.type === "image" && el.src) {
    return `<img alt="" src="${escapeHtml(el.src)}" style="${escapeHtml(box.join(";") + ";object-fit:" + (el.objectFit ?? "contain"))}">`;
  }
  return `<div style="${escapeHtml(box.join(";"))}"></div>`;
}

/** A transparent page showing an overlay document; the live form reloads itself. */
export function viewerPage({ title, data, width, height, live }) {
  const elements = Array.isArray(data?.elements) ? data.elements : [];
  return `<!doctype html><html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
${live ? '<meta http-equiv="refresh" content="2">' : ""}
<style>html,body{margin:0;background:transparent;overflow:hidden}#canvas{position:relative;width:${width}px;height:${height}px}</style>
</head><body><div id="canvas">${elements.map(elementHtml).join("")}</div></body></html>`;
}
