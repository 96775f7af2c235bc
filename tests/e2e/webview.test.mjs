// What only the program's own web view (WebKitGTK) shows: the editors in the native main
// window, driven with the X pointer and keyboard, against the development backend.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startHarness } from "./support/harness.mjs";
import { nativeWindow, until } from "./support/nativeWindow.mjs";
import { loginThroughPoll, reopenApp } from "./support/page.mjs";

let h;
let app;
let win;
let api;

before(async () => {
  h = await startHarness();
  app = await reopenApp(h);
  await app.page.goto(h.appUrl);
  await app.page.waitForURL(/#\/login$/);
  // The login reaches the native store; the native window's page takes it from there.
  await loginThroughPoll(app, h);
  const token = await app.page.evaluate(() => sessionStorage.getItem("token"));
  api = async (method, path, body) => {
    const res = await fetch(`${h.backendUrl}${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: body && JSON.stringify(body),
    });
    assert.ok(res.ok, `${method} ${path}: HTTP ${res.status}`);
    return res.json();
  };
  win = nativeWindow(app, h);
});
after(async () => {
  await app?.context.close();
  await h?.stop();
});

const text = { id: "t1", type: "text", name: "Text 1", x: 200, y: 200, width: 500, height: 120, zIndex: 0, content: "Selectable words here", fontSize: 48, color: "#ffffff" };
const shape = { id: "s1", type: "shape", name: "Shape 1", x: 400, y: 500, width: 200, height: 100, zIndex: 1, backgroundColor: "#ff6b6b" };

async function storedOverlay(elements) {
  const { project } = await api("POST", "/api/projects", { name: "Web view" });
  const { overlay } = await api("POST", `/api/overlays/project/${project.id}`, { name: "W", data: { elements, groups: [] } });
  return overlay;
}

const selectedText = () => win.evalPage("return String(getSelection());");

describe("in the program's own web view", { timeout: 240_000 }, () => {
  it("a drag on either editor's canvas selects no text of the page; text is still edited in place", async () => {
    const overlay = await storedOverlay([text, shape]);
    await win.open(`#/overlay/${overlay.id}/edit`, '[data-element-id="t1"]');

    // Double click opens the in-place editor; its own text is selected and replaced by typing.
    await win.click(await win.centreOf('[data-element-id="t1"]'), 2);
    await until(() => win.evalPage("return document.activeElement?.dataset.testid === 'inplace-editor';"), "the in-place editor has the focus");
    await win.xdo("key", "--clearmodifiers", "ctrl+a");
    await win.type("Typed in WebKit");
    await win.xdo("key", "Return");
    await until(() => win.evalPage("return document.querySelector('[data-element-id=\"t1\"]').textContent === 'Typed in WebKit';"), "the typed text replaced the old one");

    // Dragging the text far across the properties panel, then the shape's resize handle.
    const from = await win.centreOf('[data-element-id="t1"]');
    await win.drag(from, { x: from.x + 650, y: from.y + 120 });
    await until(() => win.evalPage("return document.querySelector('[data-element-id=\"t1\"]').style.left !== '200px';"), "the text moved");
    assert.equal(await selectedText(), "", "a drag of an element selected text");
    await win.click(await win.centreOf('[data-element-id="s1"]'));
    const se = await until(() => win.centreOf('[data-handle="se"]'), "the shape's handles");
    await win.drag(se, { x: se.x + 600, y: se.y + 150 });
    await until(() => win.evalPage("return document.querySelector('[data-element-id=\"s1\"]').style.width !== '200px';"), "the shape resized");
    assert.equal(await selectedText(), "", "a drag of a handle selected text");
    await win.click(await win.centreOf("button", "Save"));
    await until(() => win.evalPage("return document.body.textContent.includes('Overlay updated!');"), "the overlay saved");

    // The alert editor's canvas.
    const { alertTemplate } = await api("POST", "/api/alerts", {
      name: "Drag", eventType: "follow", canvasWidth: 800, canvasHeight: 200, duration: 5000, animationIn: "fade", animationOut: "fade", soundVolume: 100,
      data: { elements: [{ ...text, x: 20, y: 20, width: 400, height: 80 }], groups: [] },
    });
    await win.open(`#/alerts/${alertTemplate.id}/edit`, '[data-testid="alert-element"]');
    const alertFrom = await win.centreOf('[data-testid="alert-element"]');
    await win.drag(alertFrom, { x: alertFrom.x + 500, y: alertFrom.y + 300 });
    await until(() => win.evalPage("return document.querySelector('[data-testid=\"alert-element\"]').style.left !== '20px';"), "the alert text moved");
    assert.equal(await selectedText(), "", "a drag on the alert canvas selected text");
    await win.click(await win.centreOf('[data-testid="alert-save"]'));
    await until(() => win.evalPage("return document.body.textContent.includes('Alert saved!');"), "the alert saved");
  });
});
