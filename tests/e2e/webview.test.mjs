// What only the program's own web view (WebKitGTK) shows: the editors in the native main
// window, driven with the X pointer and keyboard, against the development backend.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startHarness } from "./support/harness.mjs";
import { nativeWindow, until } from "./support/nativeWindow.mjs";
import { reopenApp, signInWithApi } from "./support/page.mjs";

let h;
let app;
let win;
let api;

before(async () => {
  h = await startHarness();
  app = await reopenApp(h);
  // The login reaches the native store; the native window's page takes it from there.
  ({ api } = await signInWithApi(app, h));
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
    const overlaySaved = await win.watchFor("Overlay updated!");
    await win.click(await win.centreOf("button", "Save"));
    await overlaySaved("the overlay saved");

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
    const alertSaved = await win.watchFor("Alert saved!");
    await win.click(await win.centreOf('[data-testid="alert-save"]'));
    await alertSaved("the alert saved");
  });

  it("Ctrl+Z pressed while a new shape is dragged waits for the release; then undo takes the move and the shape, redo brings both (both editors)", async () => {
    // The new shape's place as drawn, or null once it is gone.
    const placeOf = (id) => win.evalPage(`const el = document.querySelector('[data-element-id="${id}"]');
      return el ? el.style.left + " " + el.style.top : "gone";`);
    const newId = (known) =>
      until(() => win.evalPage(`return [...document.querySelectorAll("[data-element-id]")].map((e) => e.dataset.elementId).find((i) => i !== "${known}") ?? null;`), "the new shape");
    const addShape = async () => {
      await until(() => win.evalPage(`return !document.querySelector('[data-testid="layers-panel"] button[aria-expanded]').disabled;`), "the add button");
      await win.click(await win.centreOf('[data-testid="layers-panel"] button[aria-expanded]'));
      await win.click(await until(() => win.centreOf("button", "Shape Element").catch(() => null), "the add menu"));
    };
    /** Press on the shape, move part way, Ctrl+Z with the button down, move on, release: the shape follows to the end. */
    async function dragWithUndo(id) {
      const start = await until(() => placeOf(id).then((p) => p !== "gone" && p), "the shape drawn");
      const from = await win.centreOf(`[data-element-id="${id}"]`);
      const half = { x: from.x + 40, y: from.y + 25 };
      const end = { x: from.x + 80, y: from.y + 50 };
      await win.press(from);
      await win.glide(from, half);
      const mid = await until(async () => ((await placeOf(id)) !== start ? placeOf(id) : null), "the shape follows the pointer");
      await win.chord("ctrl+z");
      // One move to the end: events arrive in order, so once it shows, the key before it was
      // taken (or not), and the place shown is where the release leaves the shape.
      await win.glide(half, end, 1);
      const moved = await until(async () => {
        const now = await placeOf(id);
        return now !== mid ? now : null;
      }, "the shape still follows the pointer after Ctrl+Z");
      assert.notEqual(moved, "gone", "Ctrl+Z during the drag took the shape away");
      await win.release();
      return { start, moved };
    }
    async function undoRedo(id, { start, moved }) {
      const shows = (want, what) => until(async () => (await placeOf(id)) === want, what);
      for (const [keys, want, what] of [
        ["ctrl+z", start, "the first undo takes the move back"],
        ["ctrl+z", "gone", "the second undo takes the shape away"],
        ["ctrl+y", start, "redo brings the shape back"],
        ["ctrl+y", moved, "redo brings the move back"],
      ]) {
        await win.chord(keys);
        await shows(want, what);
      }
    }

    const overlay = await storedOverlay([text]);
    await win.open(`#/overlay/${overlay.id}/edit`, '[data-element-id="t1"]');
    await until(async () => (await h.control("GET", "/socket-events")).events.some((e) => e.event === "overlay:join" && e.payload?.overlayId === overlay.id), "the live channel joined");
    await addShape();
    const shapeId = await newId("t1");
    const overlayMoves = await dragWithUndo(shapeId);
    await undoRedo(shapeId, overlayMoves);
    // The live channel kept in step: the stored overlay holds the shape where the page shows it.
    const shown = await win.evalPage(`const el = document.querySelector('[data-element-id="${shapeId}"]');
      return { x: parseFloat(el.style.left), y: parseFloat(el.style.top) };`);
    await until(async () => {
      const held = (await api("GET", `/api/overlays/${overlay.id}`)).overlay.data.elements.find((e) => e.id === shapeId);
      return held && held.x === shown.x && held.y === shown.y;
    }, "the stored overlay holds the shape where it is shown");
    await win.click(await win.centreOf("button", "Save"));
    await until(() => win.evalPage("return document.body.textContent.includes('Overlay updated!');"), "the overlay saved");

    const { alertTemplate } = await api("POST", "/api/alerts", {
      name: "Undo", eventType: "follow", canvasWidth: 800, canvasHeight: 200, duration: 5000, animationIn: "fade", animationOut: "fade", soundVolume: 100,
      data: { elements: [{ ...text, x: 400, y: 20, width: 300, height: 80 }], groups: [] },
    });
    await win.open(`#/alerts/${alertTemplate.id}/edit`, '[data-testid="alert-element"]');
    await addShape();
    const alertShape = await newId("t1");
    const alertMoves = await dragWithUndo(alertShape);
    await undoRedo(alertShape, alertMoves);
    await win.click(await win.centreOf('[data-testid="alert-save"]'));
    await until(() => win.evalPage("return document.body.textContent.includes('Alert saved!');"), "the alert saved");
  });

  // Last: the program ends with its window.
  it("closing the window with unsaved changes asks in the app's own dialog, in the interface's language", async () => {
    const stopWindowManager = await win.startWindowManager();
    try {
      const overlay = await storedOverlay([shape]);
      const stored = async () => {
        const { x, y } = (await api("GET", `/api/overlays/${overlay.id}`)).overlay.data.elements[0];
        return { x, y };
      };
      await win.evalPage("localStorage.setItem('i18nextLng', 'de'); return true;");
      await h.control("DELETE", "/socket-events");
      await win.open(`#/overlay/${overlay.id}/edit`, '[data-element-id="s1"]');
      await until(async () => (await h.control("GET", "/socket-events")).events.some((e) => e.event === "overlay:join" && e.payload?.overlayId === overlay.id), "the live channel joined");
      const from = await win.centreOf('[data-element-id="s1"]');
      await win.drag(from, { x: from.x + 80, y: from.y + 40 });
      const moved = await win.evalPage(`const el = document.querySelector('[data-element-id="s1"]');
        return { x: parseFloat(el.style.left), y: parseFloat(el.style.top) };`);
      assert.notDeepEqual(moved, { x: shape.x, y: shape.y });
      const at = (p, q) => p.x === q.x && p.y === q.y;
      await until(async () => at(await stored(), moved), "the live move reaches the stored overlay");

      const dialog = () => win.evalPage("return document.querySelector('[data-testid=\"confirm-dialog\"]')?.textContent ?? null;");
      const sentBefore = (await h.control("GET", "/socket-events")).events.length;
      await win.key("alt+F4");
      const asked = await until(dialog, "the app's own leave dialog");
      for (const words of ["Nicht gespeicherte Änderungen", "Ohne Speichern verlassen", "Im Editor bleiben"]) assert.ok(asked.includes(words), `"${words}" in ${asked}`);
      // Longer than the shell waits for a page that neither answers nor asks: the user is not hurried.
      await new Promise((r) => setTimeout(r, 11_000));
      assert.ok(await win.windowId(), "the window went while the user was asked");

      // Staying keeps the window and the move.
      await win.click(await win.centreOf('[data-testid="confirm-dialog"] button', "Im Editor bleiben"));
      await until(async () => (await dialog()) === null, "the dialog closes");
      assert.ok(await win.windowId(), "staying closed the window");
      assert.ok(at(await stored(), moved), "staying sent something back");
      const shown = await win.evalPage(`const el = document.querySelector('[data-element-id="s1"]');
        return { x: parseFloat(el.style.left), y: parseFloat(el.style.top) };`);
      assert.deepEqual(shown, moved, "the editor no longer shows the move");

      // Closing again and leaving without saving: the window goes, the stored overlay is the saved one again.
      await win.key("alt+F4");
      await until(dialog, "the leave dialog, asked again");
      // The program ends with its window, and its display with it, maybe before xdotool is done.
      await win.click(await win.centreOf('[data-testid="confirm-dialog"] button', "Ohne Speichern verlassen")).catch((e) => {
        if (!/X connection to \S+ broken/.test(e.message)) throw e;
      });
      await until(async () => (await win.windowId()) === null, "the window closes after leaving");
      await until(async () => at(await stored(), shape), "the stored overlay back where it was saved");
      // One channel keeps the order: an update sent on staying would have come before this one.
      const updates = (await h.control("GET", "/socket-events")).events.slice(sentBefore).filter((e) => e.event === "overlay:update");
      assert.equal(updates.length, 1, "only leaving sends the saved overlay back");
    } finally {
      stopWindowManager();
    }
  });
});
