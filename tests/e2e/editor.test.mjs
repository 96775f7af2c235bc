// The main road to an edited overlay, in Chromium over the real native bridge, against
// the development backend: project, overlay, in-place text edit, save, reload, live channel;
// and a group saved as a group asset and placed into another overlay.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, before, beforeEach, describe, it } from "node:test";
import { startHarness } from "./support/harness.mjs";
import { loginThroughPoll, reopenApp, signOut } from "./support/page.mjs";

let h;
let app;

before(async () => {
  h = await startHarness();
});
after(async () => {
  await app?.context.close();
  await h?.stop();
});
beforeEach(async () => {
  app = await reopenApp(h, app);
});

/** Runs a test body; on failure keeps a screenshot of the page under the given name. */
async function withScreenshot(name, body) {
  try {
    await body();
  } catch (e) {
    mkdirSync("test-results", { recursive: true });
    await app.page.screenshot({ path: `test-results/${name}.png` }).catch(() => undefined);
    throw e;
  }
}

describe("overlay editor", { timeout: 180_000 }, () => {
  it("creates a project, adds an overlay, edits its text in place, saves and finds the edit after a reload", () =>
    withScreenshot("editor-failure", mainRoad));

  it("drags, resizes and rotates with the pointer, undoes and redoes, saves; fits small windows; asks before leaving", () =>
    withScreenshot("editor-gestures-failure", gestures));

  it("groups two elements, saves the group as an asset, inserts it into another overlay and undoes it step by step", () =>
    withScreenshot("group-asset-failure", groupAssetRoad));

  it("leaves without saving: the development backend's stored overlay goes back to the saved one", () =>
    withScreenshot("leave-without-saving-failure", leaveWithoutSaving));
});

describe("templates and alerts", { timeout: 180_000 }, () => {
  it("turns a new template into an overlay, and edits, saves, triggers and tests an alert", () =>
    withScreenshot("alerts-failure", templatesAndAlerts));
});

async function mainRoad() {
  const { page } = app;
  await page.goto(h.appUrl);
  await page.waitForURL(/#\/login$/);
  await loginThroughPoll(app, h);
  // The steps below read the German interface.
  await page.evaluate(() => {
    const user = JSON.parse(localStorage.getItem("user"));
    localStorage.setItem("user", JSON.stringify({ ...user, language: "de" }));
  });
  await page.reload();
  await page.getByRole("heading", { name: "Projekte" }).waitFor();

  // A new project, created at once from the projects page.
  await page.getByRole("button", { name: "Neues Projekt", exact: true }).click();
  await page.getByText("Project created successfully!").waitFor();
  const card = page.getByTestId("project-card").filter({ hasText: "Ein neues Overlay-Projekt" });
  await card.getByRole("link", { name: "Öffnen" }).click();
  await page.waitForURL(/#\/projects\/[^/]+$/);
  await page.getByText("Noch keine Overlays").waitFor();

  // A new overlay from the project page, with a text and a shape from the canvas menu.
  await page.getByRole("link", { name: "Overlay hinzufügen" }).first().click();
  await page.waitForURL(/#\/overlay\/new\?project=/);
  const canvas = page.getByTestId("canvas");
  await page.getByTestId("empty-canvas-notice").waitFor();
  await canvas.click({ button: "right", position: { x: 150, y: 120 } });
  await page.getByRole("button", { name: "Add Text" }).click();
  await canvas.click({ button: "right", position: { x: 400, y: 200 } });
  await page.getByRole("button", { name: "Add Shape" }).click();
  assert.equal(await page.locator("[data-element-id]").count(), 2);
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await page.getByText("Overlay saved!").waitFor();

  // Back on the project page the overlay is listed; open it for editing.
  await page.getByRole("link", { name: "Back to Project" }).click();
  await page.getByTestId("overlay-list").waitFor();
  await h.control("DELETE", "/socket-events");
  await page.getByRole("link", { name: "Bearbeiten" }).click();
  await page.waitForURL(/#\/overlay\/[^/]+\/edit$/);
  const overlayId = /#\/overlay\/([^/]+)\/edit$/.exec(page.url())[1];

  const text = page.locator("[data-element-id]").filter({ hasText: "New Text Element" });
  await text.waitFor();
  const shape = page.locator("[data-element-id]").filter({ hasNotText: "New Text Element" });
  for (const box of [await text.boundingBox(), await shape.boundingBox()]) {
    assert.ok(box && box.width > 10 && box.height > 10, "element drawn with a size");
  }
  // The shape is drawn with its gradient fill.
  assert.match(await shape.evaluate((el) => el.style.background), /linear-gradient/);

  // Wait until the live channel has joined, then edit the text in place.
  await waitForEvent("overlay:join");
  await text.dblclick();
  const editor = page.getByTestId("inplace-editor");
  await editor.waitFor();
  await page.keyboard.press("Control+A");
  await page.keyboard.type("Hallo Stream");
  await page.keyboard.press("Enter");
  await editor.waitFor({ state: "detached" });
  await page.locator("[data-element-id]").filter({ hasText: "Hallo Stream" }).waitFor();
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await page.getByText("Overlay updated!").waitFor();

  await page.reload();
  await page.locator("[data-element-id]").filter({ hasText: "Hallo Stream" }).waitFor();
  assert.equal(await page.locator("[data-element-id]").count(), 2);

  // The backend saw the live commands of the edit session, the room join first.
  const { events } = await h.control("GET", "/socket-events");
  const edit = events.find((e) => e.event === "element:property" && e.payload?.overlayId === overlayId);
  assert.ok(edit, "the text edit was sent live");
  assert.deepEqual(
    { property: edit.payload.property, value: edit.payload.value },
    { property: "content", value: "Hallo Stream" },
  );
  const session = events.filter((e) => e.socketId === edit.socketId);
  assert.equal(session[0].event, "overlay:join");
  assert.deepEqual(session[0].payload, { overlayId });

  const storage = await page.evaluate(() => JSON.stringify({ ...localStorage }));
  const token = await page.evaluate(() => sessionStorage.getItem("token"));
  assert.ok(!JSON.parse(storage).brevalon_editor_logs?.includes(token), "the token is never logged");
  assert.deepEqual(app.problems, []);
}

async function groupAssetRoad() {
  const { page } = app;
  await signOut(app, h); // the program keeps the login of the test before
  await page.goto(h.appUrl);
  await page.waitForURL(/#\/login$/);
  await loginThroughPoll(app, h);
  const token = await page.evaluate(() => sessionStorage.getItem("token"));
  const api = async (method, path, body) => {
    const res = await fetch(`${h.backendUrl}/api${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, ...(body ? { "Content-Type": "application/json" } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    });
    assert.ok(res.ok, `${method} ${path}: HTTP ${res.status}`);
    return res.json();
  };
  // The overlay the asset goes into: one shape at zIndex 4.
  const target = { id: "t", type: "shape", name: "Backdrop", x: 0, y: 0, width: 200, height: 100, zIndex: 4 };
  const { overlay } = await api("POST", "/overlays/project/project_empty", { name: "Target", data: { elements: [target], groups: [] } });

  // The seeded overlay: group its text and its shape from the layers list.
  await page.goto(`${h.appUrl}#/overlay/overlay_welcome/edit`);
  const layers = page.getByTestId("layers-panel");
  const drawn = page.locator("[data-element-id]");
  await layers.getByText("Shape 2").waitFor();
  await layers.getByText("Shape 2").click();
  await layers.getByText("Text 1").click({ modifiers: ["Control"] });
  await page.getByRole("button", { name: "Group 2 elements" }).click();
  await page.getByText("Created Group 1 with 2 elements").waitFor();
  await layers.getByTestId("group-header").click();
  await page.getByRole("button", { name: "Save Group Asset" }).click();
  const name = page.getByTestId("save-group-asset-dialog").getByRole("textbox");
  assert.equal(await name.inputValue(), "Group 1");
  await name.fill("Welcome badge");
  await name.press("Enter");
  await page.getByText("Group saved as asset!").waitFor();
  const { groupAssets } = await api("GET", "/group-assets");
  assert.deepEqual(
    groupAssets.map((a) => [a.name, a.data.group.name, a.data.elements.map((e) => e.name)]),
    [["Welcome badge", "Group 1", ["Text 1", "Shape 2"]]],
  );

  // The other overlay, once its live channel has joined.
  await h.control("DELETE", "/socket-events");
  await page.goto(`${h.appUrl}#/overlay/${overlay.id}/edit`);
  await layers.getByText("Backdrop").waitFor();
  await waitForEvent("overlay:join");
  await layers.getByRole("button", { name: /^(Add element|Element hinzufügen)$/ }).click();
  await page.getByRole("menuitem", { name: /Insert Group Asset/ }).click();
  await page.getByTestId("insert-group-asset-dialog").getByRole("button", { name: /Welcome badge/ }).click();
  await page.getByText("Inserted Group 1 with 2 elements").waitFor();
  assert.equal(await drawn.count(), 3);
  assert.deepEqual(await layers.getByTestId("member-row").allTextContents(), ["Shape 2Shape", "Text 1Text"]);

  // Two recorded adds above everything, then the whole document.
  const sent = async () => (await h.control("GET", "/socket-events")).events.filter((e) => e.payload?.overlayId === overlay.id);
  const inserted = (await sent()).filter((e) => e.event !== "overlay:join");
  assert.deepEqual(
    inserted.map((e) => [e.event, e.payload.element?.name, e.payload.element?.zIndex]),
    [["element:add", "Text 1", 5], ["element:add", "Shape 2", 6], ["overlay:update", undefined, undefined]],
  );
  assert.equal(inserted[2].payload.overlayData.elements.length, 3);

  // Undo takes the copies out one at a time, the newest first.
  await page.evaluate(() => (document.activeElement instanceof HTMLElement ? document.activeElement.blur() : undefined));
  for (const left of [2, 1]) {
    await page.keyboard.press("Control+z");
    await page.waitForFunction((n) => document.querySelectorAll("[data-element-id]").length === n, left);
  }
  const deletes = (await sent()).filter((e) => e.event === "element:delete").map((e) => e.payload.elementId);
  const added = inserted.slice(0, 2).map((e) => e.payload.element.id);
  assert.deepEqual(deletes, [added[1], added[0]]);
  await layers.getByText("Backdrop").waitFor();
  assert.equal(await layers.getByTestId("group-block").count(), 0);
  assert.deepEqual(app.problems, []);
}

async function waitForEvent(name, timeout = 15_000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const { events } = await h.control("GET", "/socket-events");
    if (events.some((e) => e.event === name)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no ${name} within ${timeout} ms`);
}

/** The element's box as the canvas draws it, in canvas pixels. */
const boxOf = (locator) =>
  locator.evaluate((el) => ({
    x: parseFloat(el.style.left),
    y: parseFloat(el.style.top),
    width: parseFloat(el.style.width),
    height: parseFloat(el.style.height),
    rotation: /rotate\((-?[\d.]+)deg\)/.exec(el.style.transform)?.[1] ?? "0",
  }));

/** Presses at `from`, moves in steps to `to` and releases: a real pointer drag. */
async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
}

const centre = (b) => ({ x: b.x + b.width / 2, y: b.y + b.height / 2 });

async function gestures() {
  const { page } = app;
  await signOut(app, h); // the program keeps the login of the test before
  await page.goto(h.appUrl);
  await page.waitForURL(/#\/login$/);
  await loginThroughPoll(app, h);

  // A stored overlay with one shape, made over the backend's API with the page's login.
  const token = await page.evaluate(() => sessionStorage.getItem("token"));
  const call = async (method, path, body) => {
    const res = await fetch(`${h.backendUrl}${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    assert.ok(res.ok, `${method} ${path}: HTTP ${res.status}`);
    return res.json();
  };
  const { project } = await call("POST", "/api/projects", { name: "Gestures" });
  const shape = { id: "s1", type: "shape", name: "Shape 1", x: 400, y: 300, width: 200, height: 100, zIndex: 0, rotation: 0, opacity: 100, backgroundColor: "#ff6b6b" };
  const { overlay } = await call("POST", `/api/overlays/project/${project.id}`, { name: "G", data: { elements: [shape], groups: [] } });

  await h.control("DELETE", "/socket-events");
  await page.goto(`${h.appUrl}#/overlay/${overlay.id}/edit`);
  const element = page.locator('[data-element-id="s1"]');
  await element.waitFor();
  await waitForEvent("overlay:join");

  // At the default window size the whole canvas is on screen.
  const frame = page.getByTestId("canvas-frame");
  const inside = async () => {
    const viewport = page.viewportSize();
    const f = await frame.boundingBox();
    assert.ok(f.x >= 0 && f.y >= 0 && f.x + f.width <= viewport.width && f.y + f.height <= viewport.height, `canvas ${JSON.stringify(f)} inside ${JSON.stringify(viewport)}`);
    return f;
  };
  await inside();

  // Drag, resize by the south-east square, rotate by the knob.
  const start = centre(await element.boundingBox());
  await drag(page, start, { x: start.x + 60, y: start.y });
  const moved = await boxOf(element);
  assert.ok(moved.x > 400 && moved.y === 300, `moved right: ${JSON.stringify(moved)}`);
  const se = centre(await page.locator('[data-handle="se"]').boundingBox());
  await drag(page, se, { x: se.x + 40, y: se.y + 30 });
  const resized = await boxOf(element);
  assert.ok(resized.width > 200 && resized.height > 100, `resized: ${JSON.stringify(resized)}`);
  const knob = centre(await page.locator('[data-handle="rotate"]').boundingBox());
  const mid = centre(await element.boundingBox());
  await drag(page, knob, { x: mid.x + 200, y: mid.y });
  assert.equal((await boxOf(element)).rotation, "90");

  // Undo the rotation and the resize, redo the resize.
  await page.keyboard.press("Control+z");
  await page.keyboard.press("Control+z");
  assert.deepEqual(await boxOf(element), moved);
  await page.keyboard.press("Control+Shift+Z");
  assert.deepEqual(await boxOf(element), resized);

  await page.getByRole("button", { name: "Save", exact: true }).click();
  await page.getByText("Overlay updated!").waitFor();
  await page.reload();
  await element.waitFor();
  assert.deepEqual(await boxOf(element), resized);

  // The backend got the live commands, and the undo and redo in their order.
  const { events } = await h.control("GET", "/socket-events");
  const mine = events.filter((e) => e.payload?.overlayId === overlay.id && e.payload?.elementId === "s1").map((e) => e.event);
  for (const kind of ["element:move", "element:resize", "element:rotate"]) assert.ok(mine.includes(kind), `${kind} sent live`);
  const last = events.filter((e) => e.payload?.elementId === "s1").slice(-3);
  assert.deepEqual(
    last.map((e) => [e.event, e.payload.rotation ?? e.payload.width]),
    [["element:rotate", 0], ["element:resize", moved.width], ["element:resize", resized.width]],
  );

  // A small window: the canvas shrinks to fit and a drag still lands where the pointer goes.
  await page.setViewportSize({ width: 1024, height: 700 });
  await page.waitForFunction(() => Number(document.querySelector('[data-testid="canvas-frame"]').dataset.canvasScale) < 0.3);
  const small = await frame.boundingBox();
  assert.ok(small.width > 280, `canvas still usable: ${JSON.stringify(small)}`);
  const scale = Number(await frame.getAttribute("data-canvas-scale"));
  await inside();
  const before = await boxOf(element);
  const from = centre(await element.boundingBox());
  await drag(page, from, { x: from.x + 20, y: from.y });
  const after = await boxOf(element);
  assert.ok(Math.abs(after.x - before.x - 20 / scale) <= 2, `moved ${after.x - before.x} canvas px for 20 screen px at scale ${scale}`);

  // Leaving with that unsaved move asks first; staying keeps the page.
  await page.getByRole("link", { name: "Back to Project" }).click();
  const ask = page.getByTestId("confirm-dialog");
  await ask.waitFor();
  await ask.getByRole("button").first().click();
  await ask.waitFor({ state: "detached" });
  assert.match(page.url(), /#\/overlay\/[^/]+\/edit$/);
  assert.deepEqual(app.problems, []);
}

/** Polls `read` until `ok` holds of its value; fails with the last value after the deadline. */
async function until(read, ok, what, timeout = 15_000) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    last = await read();
    if (ok(last)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what}: still ${JSON.stringify(last)} after ${timeout} ms`);
}

async function leaveWithoutSaving() {
  const { page } = app;
  await signOut(app, h); // the program keeps the login of the test before
  await page.goto(h.appUrl);
  await page.waitForURL(/#\/login$/);
  await loginThroughPoll(app, h);
  const token = await page.evaluate(() => sessionStorage.getItem("token"));
  const call = async (method, path, body) => {
    const res = await fetch(`${h.backendUrl}${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: body && JSON.stringify(body),
    });
    assert.ok(res.ok, `${method} ${path}: HTTP ${res.status}`);
    return res.json();
  };
  const { project } = await call("POST", "/api/projects", { name: "Leaving" });
  const shape = { id: "s1", type: "shape", name: "Shape 1", x: 400, y: 300, width: 200, height: 100, zIndex: 0, backgroundColor: "#ff6b6b" };
  const { overlay } = await call("POST", `/api/overlays/project/${project.id}`, { name: "L", data: { elements: [shape], groups: [] } });
  const stored = async () => {
    const { x, y } = (await call("GET", `/api/overlays/${overlay.id}`)).overlay.data.elements[0];
    return { x, y };
  };

  await h.control("DELETE", "/socket-events");
  await page.goto(`${h.appUrl}#/overlay/${overlay.id}/edit`);
  const element = page.locator('[data-element-id="s1"]');
  await element.waitFor();
  await waitForEvent("overlay:join");

  // The move goes out live, and the development backend applies it to the stored overlay.
  const start = centre(await element.boundingBox());
  await drag(page, start, { x: start.x + 60, y: start.y + 30 });
  const moved = await boxOf(element);
  assert.ok(moved.x > 400 && moved.y > 300, `moved: ${JSON.stringify(moved)}`);
  await until(stored, (p) => p.x === moved.x && p.y === moved.y, "the live move reaches the stored overlay");

  // Leaving without saving keeps the dialog's word: the stored overlay is the saved one again.
  await page.getByRole("link", { name: "Back to Project" }).click();
  await page.getByTestId("confirm-dialog").getByRole("button", { name: /Leave without saving|Ohne Speichern verlassen/ }).click();
  await page.waitForURL(new RegExp(`#/projects/${project.id}$`));
  await until(stored, (p) => p.x === 400 && p.y === 300, "the stored overlay after leaving without saving");
  const sent = async () => (await h.control("GET", "/socket-events")).events.filter((e) => e.payload?.overlayId === overlay.id).map((e) => e.event);
  const events = await until(sent, (list) => list.includes("overlay:leave"), "the editor leaves the room");
  assert.deepEqual(events.slice(-2), ["overlay:update", "overlay:leave"]);

  // Opened again, the editor shows it where it was saved.
  await page.goto(`${h.appUrl}#/overlay/${overlay.id}/edit`);
  await element.waitFor();
  const reopened = await boxOf(element);
  assert.deepEqual({ x: reopened.x, y: reopened.y }, { x: 400, y: 300 });
  assert.deepEqual(app.problems, []);
}

async function templatesAndAlerts() {
  const { page } = app;
  await signOut(app, h);
  await page.goto(h.appUrl);
  await page.waitForURL(/#\/login$/);
  await loginThroughPoll(app, h);
  const token = await page.evaluate(() => sessionStorage.getItem("token"));
  const api = async (method, path, body) => {
    const res = await fetch(`${h.backendUrl}${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: body && JSON.stringify(body),
    });
    assert.ok(res.ok, `${method} ${path}: HTTP ${res.status}`);
    return res.json();
  };
  const { project } = await api("POST", "/api/projects", { name: "Stream Scenes" });

  // A template, created from the dashed card, becomes an overlay of the project.
  await page.goto(`${h.appUrl}#/templates`);
  await page.getByTestId("template-create-card").click();
  await page.getByRole("dialog").getByRole("textbox").fill("  Starting Soon ");
  await page.keyboard.press("Enter");
  await page.getByText("Template created successfully!").waitFor();
  const card = page.getByTestId("template-card").filter({ hasText: "Starting Soon" });
  await card.getByTestId("template-add-to-project").click();
  await page.getByRole("dialog").getByRole("button", { name: /Stream Scenes/ }).click();
  await page.waitForURL(new RegExp(`#/projects/${project.id}$`));
  await page.getByTestId("overlay-list").getByText("Starting Soon").waitFor();

  // A new alert: a text from the layers panel's menu (its first snapshot), moved (the second), undone, redone.
  await page.goto(`${h.appUrl}#/alerts/new`);
  await page.getByTestId("alert-canvas").waitFor();
  await page.getByTestId("layers-panel").getByRole("button").first().click();
  await page.getByText("Text Element").click();
  const text = page.getByTestId("alert-element").filter({ hasText: "{username} followed!" });
  const dragText = async (dx) => {
    const box = await text.boundingBox();
    await page.mouse.move(box.x + 20, box.y + 20);
    await page.mouse.down();
    await page.mouse.move(box.x + 20 + dx, box.y + 20, { steps: 4 });
    await page.mouse.up();
  };
  const left = () => text.evaluate((el) => parseFloat(el.style.left));
  const before = await left();
  await dragText(100);
  const moved = await left();
  assert.ok(moved > before, "the drag moved the text");
  await page.keyboard.press("Control+z");
  assert.equal(await left(), before);
  await page.getByTestId("alert-redo").click();
  assert.equal(await left(), moved);
  await page.getByTestId("alert-name").fill("Follow alert");
  await page.getByTestId("alert-save").click();
  await page.getByText("Alert created!").waitFor();
  await page.waitForURL(/#\/alerts\/[^/]+\/edit$/);
  const alertId = /#\/alerts\/([^/]+)\/edit$/.exec(page.url())[1];

  // On the alerts page: trigger the alert and send a Twitch test event.
  await page.goto(`${h.appUrl}#/alerts`);
  const alertCard = page.getByTestId("alert-card").filter({ hasText: "Follow alert" });
  await alertCard.getByTestId("alert-trigger").click();
  await page.getByText("Alert triggered!").waitFor();
  await page.getByTestId("test-event-raid").click();
  await page.getByText("Twitch test event sent!").waitFor();

  const { alertTriggers, testEvents } = await h.control("GET", "/test-events");
  assert.deepEqual(alertTriggers.map((t) => [t.alertTemplateId, t.eventData]), [[alertId, null]]);
  assert.deepEqual(testEvents.map((e) => e.eventType), ["raid"]);
  const { alertTemplate } = await api("GET", `/api/alerts/${alertId}`);
  assert.equal(alertTemplate.name, "Follow alert");
  assert.deepEqual(alertTemplate.data.elements.map((e) => [e.type, e.x]), [["text", moved]]);
  const { requests } = await h.control("GET", "/requests");
  const seen = requests.map((r) => `${r.method} ${r.path}`);
  for (const want of ["POST /api/templates", `POST /api/overlays/project/${project.id}`, "POST /api/alerts",
    `POST /api/alerts/${alertId}/trigger`, "POST /api/twitch/test-event"]) {
    assert.ok(seen.includes(want), `the backend saw ${want}`);
  }

  // In a 1024×700 window these screens fit its width: no sideways scrolling, the header whole.
  await page.setViewportSize({ width: 1024, height: 700 });
  for (const [hash, ready] of [["#/templates", "template-create-card"], ["#/alerts", "alert-card"], [`#/alerts/${alertId}/edit`, "alert-element"]]) {
    await page.goto(`${h.appUrl}${hash}`);
    await page.getByTestId(ready).first().waitFor();
    const fit = await page.evaluate(() => ({
      page: document.scrollingElement.scrollWidth,
      userMenu: Math.ceil(document.querySelector("[data-testid=user-menu]").getBoundingClientRect().right),
      window: innerWidth,
    }));
    assert.ok(fit.page <= fit.window && fit.userMenu <= fit.window, `${hash} at 1024 px: ${JSON.stringify(fit)}`);
  }
  const area = await page.getByTestId("alert-canvas-area").boundingBox();
  assert.ok(area.width > 300, `the alert canvas keeps room to work in: ${JSON.stringify(area)}`);
  assert.deepEqual(app.problems, []);
}
