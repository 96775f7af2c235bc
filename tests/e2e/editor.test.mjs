// The main road to an edited overlay, in Chromium over the real native bridge, against
// the development backend: project, overlay, in-place text edit, save, reload, live channel;
// and a group saved as a group asset and placed into another overlay.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, before, beforeEach, describe, it } from "node:test";
import { startHarness } from "./support/harness.mjs";
import { loginThroughPoll, reopenApp, signInWithApi } from "./support/page.mjs";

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

  it("drags layers downwards and upwards around a group, ungroups and undoes", () =>
    withScreenshot("layers-around-group-failure", layersAroundGroup));

  it("rotates a group; its outline stays on the members' corners, also through a later resize", () =>
    withScreenshot("group-rotation-failure", groupRotation));

  it("leaves without saving: the development backend's stored overlay goes back to the saved one", () =>
    withScreenshot("leave-without-saving-failure", leaveWithoutSaving));
});

describe("templates and alerts", { timeout: 180_000 }, () => {
  it("turns a new template into an overlay, and edits, saves, triggers and tests an alert", () =>
    withScreenshot("alerts-failure", templatesAndAlerts));
});

describe("side panels", { timeout: 180_000 }, () => {
  it("show every control whole, with no sideways scrolling, at 1400x900 and 1024x700, in both editors", () =>
    withScreenshot("side-panels-failure", panelsFit));
});

describe("number fields", { timeout: 180_000 }, () => {
  it("take multi-digit numbers typed with the keyboard, and hold them within their limits once left", () =>
    withScreenshot("number-fields-failure", typedNumbers));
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
  const { api } = await signInWithApi(app, h);
  // The overlay the asset goes into: one shape at zIndex 4.
  const target = { id: "t", type: "shape", name: "Backdrop", x: 0, y: 0, width: 200, height: 100, zIndex: 4 };
  const { overlay } = await api("POST", "/api/overlays/project/project_empty", { name: "Target", data: { elements: [target], groups: [] } });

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
  const { groupAssets } = await api("GET", "/api/group-assets");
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
  // A stored overlay with one shape, made over the backend's API with the page's login.
  const shape = { id: "s1", type: "shape", name: "Shape 1", x: 400, y: 300, width: 200, height: 100, zIndex: 0, rotation: 0, opacity: 100, backgroundColor: "#ff6b6b" };
  const { overlayId } = await storedOverlay("Gestures", { elements: [shape], groups: [] });

  await h.control("DELETE", "/socket-events");
  await page.goto(`${h.appUrl}#/overlay/${overlayId}/edit`);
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
  const mine = events.filter((e) => e.payload?.overlayId === overlayId && e.payload?.elementId === "s1").map((e) => e.event);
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

/** Signs in afresh and stores an overlay with the given document over the backend's API; returns its id and a caller. */
async function storedOverlay(name, data) {
  const { api: call } = await signInWithApi(app, h);
  const { project } = await call("POST", "/api/projects", { name });
  const { overlay } = await call("POST", `/api/overlays/project/${project.id}`, { name, data });
  return { overlayId: overlay.id, projectId: project.id, call };
}

const square = (id, name, x, y, zIndex, groupId) => ({
  id, type: "shape", name, x, y, width: 100, height: 100, zIndex, rotation: 0, opacity: 100, backgroundColor: "#ff6b6b",
  ...(groupId ? { groupId } : {}),
});

async function layersAroundGroup() {
  const { page } = app;
  // a and b above the group, c and d below it.
  const elements = [
    square("a", "Alpha", 100, 100, 5), square("b", "Bravo", 250, 100, 4),
    square("m1", "Member 1", 400, 100, 3, "g"), square("m2", "Member 2", 550, 100, 2, "g"),
    square("c", "Charlie", 700, 100, 1), square("d", "Delta", 850, 100, 0),
  ];
  const { overlayId, call } = await storedOverlay("Layers", { elements, groups: [{ id: "g", name: "Logo group", locked: true }] });
  await page.goto(`${h.appUrl}#/overlay/${overlayId}/edit`);
  const layers = page.getByTestId("layers-panel");
  await layers.getByText("Delta").waitFor();
  // Open the group (which selects it too), so its members are listed.
  await layers.getByTestId("group-header").click();
  await layers.getByText("Member 2").waitFor();

  /** The list as shown, top first: loose rows by id, the group as G[members]. */
  const listing = () =>
    layers.evaluate((panel) =>
      [...panel.querySelectorAll('[data-testid="layer-row"], [data-testid="group-block"]')]
        .map((node) =>
          node.dataset.testid === "layer-row"
            ? node.dataset.elementRow
            : `G[${[...node.querySelectorAll('[data-testid="member-row"]')].map((m) => m.dataset.elementRow).join(" ")}]`,
        )
        .join(" "),
    );
  assert.equal(await listing(), "a b G[m1 m2] c d");

  // A real pointer drag of a row onto a zone, which names itself while the row is over it.
  const dropOnZone = async (id, which) => {
    const row = layers.locator(`[data-element-row="${id}"]`);
    const zone = layers.locator(`[data-group-id="g"] [data-testid="zone-${which}"]`);
    const from = centre(await row.boundingBox());
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    const to = centre(await zone.boundingBox());
    await page.mouse.move(to.x, to.y, { steps: 10 });
    // A browser repeats drag-over while the pointer rests; the test's drag sends one per move.
    await page.mouse.move(to.x + 4, to.y, { steps: 2 });
    await zone.getByText(which === "before" ? "← Place before" : "Place after →").waitFor();
    await page.mouse.up();
  };
  for (const [id, which, expected] of [
    ["a", "before", "b a G[m1 m2] c d"], // downwards
    ["d", "after", "b a G[m1 m2] d c"], // upwards
    ["a", "after", "b G[m1 m2] a d c"], // downwards
    ["c", "before", "b c G[m1 m2] a d"], // upwards
  ]) {
    const was = await listing();
    await dropOnZone(id, which);
    // The list redraws after the drop: wait until it changed, then read it.
    for (const end = Date.now() + 10_000; (await listing()) === was && Date.now() < end; ) await new Promise((r) => setTimeout(r, 50));
    assert.equal(await listing(), expected, `${id} dropped ${which} the group`);
  }

  // Ungroup the selected group from its header; undo brings it back whole, redo and undo again.
  const saveAsset = page.getByRole("button", { name: "Save Group Asset" });
  await saveAsset.waitFor();
  await layers.getByTestId("group-header").getByRole("button", { name: "Remove group" }).click();
  await page.getByText("Group removed").waitFor();
  assert.equal(await listing(), "b c m1 m2 a d");
  assert.equal(await saveAsset.count(), 0, "no group is selected once it is gone");
  await page.keyboard.press("Control+z");
  await layers.getByTestId("group-block").waitFor();
  assert.equal(await listing(), "b c G[m1 m2] a d");
  await page.keyboard.press("Control+y");
  await layers.getByTestId("group-block").waitFor({ state: "detached" });
  assert.equal(await listing(), "b c m1 m2 a d");
  await page.keyboard.press("Control+z");
  await layers.getByTestId("group-block").waitFor();
  assert.equal(await listing(), "b c G[m1 m2] a d");

  // Saved, the stored overlay holds the group and its members.
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await page.getByText("Overlay updated!").waitFor();
  const { overlay } = await call("GET", `/api/overlays/${overlayId}`);
  assert.deepEqual(overlay.data.groups.map((g) => g.id), ["g"]);
  assert.deepEqual(
    overlay.data.elements.filter((e) => e.groupId === "g").map((e) => e.id).sort(),
    ["m1", "m2"],
  );
  assert.deepEqual(app.problems, []);
}

/** The four corners of a drawn box (canvas pixels) turned about its centre by its rotation. */
const cornersOf = (locator) =>
  locator.evaluate((el) => {
    const x = parseFloat(el.style.left);
    const y = parseFloat(el.style.top);
    const w = parseFloat(el.style.width);
    const h = parseFloat(el.style.height);
    const deg = Number(/rotate\((-?[\d.e-]+)deg\)/.exec(el.style.transform)?.[1] ?? 0);
    const t = (deg * Math.PI) / 180;
    return [[-1, -1], [1, -1], [1, 1], [-1, 1]].map(([sx, sy]) => {
      const dx = (sx * w) / 2;
      const dy = (sy * h) / 2;
      return { x: x + w / 2 + dx * Math.cos(t) - dy * Math.sin(t), y: y + h / 2 + dx * Math.sin(t) + dy * Math.cos(t) };
    });
  });

async function groupRotation() {
  const { page } = app;
  const elements = [square("left", "Left", 300, 300, 1, "g"), square("right", "Right", 500, 300, 0, "g")];
  const { overlayId } = await storedOverlay("Turned", { elements, groups: [{ id: "g", name: "Pair", locked: true }] });
  await page.goto(`${h.appUrl}#/overlay/${overlayId}/edit`);
  const left = page.locator('[data-element-id="left"]');
  const right = page.locator('[data-element-id="right"]');
  await left.waitFor();
  // A press on a member of a locked group selects the group: its outline and handles show.
  await left.click();
  const outline = page.getByTestId("group-outline");
  await outline.waitFor();

  /** Every corner of the outline lies on a corner of a member (1 canvas px), and its screen box is theirs. */
  const framesMembers = async (when) => {
    const members = [...(await cornersOf(left)), ...(await cornersOf(right))];
    for (const c of await cornersOf(outline)) {
      assert.ok(
        members.some((m) => Math.hypot(m.x - c.x, m.y - c.y) <= 1),
        `${when}: outline corner ${JSON.stringify(c)} is no member corner of ${JSON.stringify(members)}`,
      );
    }
    const [o, a, b] = [await outline.boundingBox(), await left.boundingBox(), await right.boundingBox()];
    const union = { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), r: Math.max(a.x + a.width, b.x + b.width), b: Math.max(a.y + a.height, b.y + b.height) };
    for (const [got, want] of [[o.x, union.x], [o.y, union.y], [o.x + o.width, union.r], [o.y + o.height, union.b]]) {
      assert.ok(Math.abs(got - want) <= 2, `${when}: outline ${JSON.stringify(o)} against the members' ${JSON.stringify(union)}`);
    }
  };
  await framesMembers("before turning");

  // Turn the group a quarter by its knob: the pointer straight to the right of its centre.
  const mid = centre(await outline.boundingBox());
  const knob = centre(await page.locator('[data-handle="rotate"]').boundingBox());
  await drag(page, knob, { x: mid.x + 150, y: mid.y });
  assert.equal((await boxOf(left)).rotation, "90");
  assert.equal((await boxOf(outline)).rotation, "90");
  await framesMembers("turned by 90°");

  // Then stretch it by its "se" square, away from the centre: the members stay framed.
  const before = await outline.boundingBox();
  const se = centre(await page.locator('[data-handle="se"]').boundingBox());
  await drag(page, se, { x: se.x + (se.x - mid.x) * 0.5, y: se.y + (se.y - mid.y) * 0.5 });
  const after = await outline.boundingBox();
  assert.ok(after.width > before.width + 3 && after.height > before.height + 3, `grew: ${JSON.stringify([before, after])}`);
  await framesMembers("turned and resized");
  assert.deepEqual(app.problems, []);
}

async function templatesAndAlerts() {
  const { page } = app;
  const { api } = await signInWithApi(app, h);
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

/** Selects what a number field holds with a real click and Ctrl+A, types `keys` and leaves it with Tab. */
async function typeNumber(page, field, keys) {
  await field.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type(keys);
  await page.keyboard.press("Tab");
}

async function typedNumbers() {
  const { page } = app;
  const { api } = await signInWithApi(app, h);

  // A new alert with one text element from the layers panel's menu.
  await page.goto(`${h.appUrl}#/alerts/new`);
  await page.getByTestId("alert-canvas").waitFor();
  const settings = page.getByTestId("alert-settings");
  const setting = (label) => settings.locator("div").filter({ has: page.getByText(label, { exact: true }) }).last().locator("input");
  await typeNumber(page, setting("Canvas Width"), "640");
  await typeNumber(page, setting("Duration (ms)"), "3000");
  await typeNumber(page, setting("Canvas Height"), "20"); // below its least, 50
  const canvas = page.getByTestId("alert-canvas");
  assert.deepEqual(await canvas.evaluate((el) => [el.style.width, el.style.height]), ["640px", "50px"]);
  assert.equal(await setting("Duration (ms)").inputValue(), "3000");

  await page.getByTestId("layers-panel").getByRole("button").first().click();
  await page.getByText("Text Element").click();
  const text = page.getByTestId("alert-element").first();
  const fontSize = page.getByLabel("Font Size (px)");
  const drawnSize = () => text.evaluate((el) => el.style.fontSize);
  for (const [keys, shown] of [["12", "12"], ["64", "64"], ["250", "200"], ["3", "8"]]) {
    await typeNumber(page, fontSize, keys);
    assert.equal(await fontSize.inputValue(), shown, `typed ${keys}`);
    assert.equal(await drawnSize(), `${shown}px`, `typed ${keys}`);
  }
  // Enter commits too; the arrow keys step from what was typed.
  await fontSize.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type("48");
  await page.keyboard.press("Enter");
  await page.keyboard.press("ArrowUp");
  assert.equal(await fontSize.inputValue(), "49");

  await page.getByTestId("alert-save").click();
  await page.getByText("Alert created!").waitFor();
  await page.waitForURL(/#\/alerts\/[^/]+\/edit$/);
  const alertId = /#\/alerts\/([^/]+)\/edit$/.exec(page.url())[1];
  const { alertTemplate } = await api("GET", `/api/alerts/${alertId}`);
  assert.deepEqual(
    [alertTemplate.canvasWidth, alertTemplate.canvasHeight, alertTemplate.duration, alertTemplate.data.elements.map((e) => e.fontSize)],
    [640, 50, 3000, [49]],
  );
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
  const shape = { id: "s1", type: "shape", name: "Shape 1", x: 400, y: 300, width: 200, height: 100, zIndex: 0, backgroundColor: "#ff6b6b" };
  const { overlayId, projectId, call } = await storedOverlay("Leaving", { elements: [shape], groups: [] });
  const stored = async () => {
    const { x, y } = (await call("GET", `/api/overlays/${overlayId}`)).overlay.data.elements[0];
    return { x, y };
  };

  await h.control("DELETE", "/socket-events");
  await page.goto(`${h.appUrl}#/overlay/${overlayId}/edit`);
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
  await page.waitForURL(new RegExp(`#/projects/${projectId}$`));
  await until(stored, (p) => p.x === 400 && p.y === 300, "the stored overlay after leaving without saving");
  const sent = async () => (await h.control("GET", "/socket-events")).events.filter((e) => e.payload?.overlayId === overlayId).map((e) => e.event);
  const events = await until(sent, (list) => list.includes("overlay:leave"), "the editor leaves the room");
  assert.deepEqual(events.slice(-2), ["overlay:update", "overlay:leave"]);

  // Opened again, the editor shows it where it was saved.
  await page.goto(`${h.appUrl}#/overlay/${overlayId}/edit`);
  await element.waitFor();
  const reopened = await boxOf(element);
  assert.deepEqual({ x: reopened.x, y: reopened.y }, { x: 400, y: 300 });
  assert.deepEqual(app.problems, []);
}

/**
 * What lies outside its holder sideways in the page: a holder (every match of the selector)
 * or a part of it that scrolls sideways, every visible control in it cut at the holder's left
 * or right edge (as far as its own clipping parents show it), and a title cut short.
 */
function cutOff(page, selector) {
  return page.evaluate((selector) => {
    const found = [];
    for (const holder of document.querySelectorAll(selector)) {
      const box = holder.getBoundingClientRect();
      for (const el of [holder, ...holder.querySelectorAll("*")]) {
        const scrolls = ["auto", "scroll"].includes(getComputedStyle(el).overflowX);
        if (scrolls && el.scrollWidth > el.clientWidth + 1) found.push(`${selector} scrolls sideways`);
      }
      for (const control of holder.querySelectorAll("button, input, select, textarea, a, [role=slider], [role=switch]")) {
        const style = getComputedStyle(control);
        // Inputs a control keeps visually hidden (the kit's switch and slider) are not what a person reaches.
        if (style.visibility === "hidden" || style.clipPath !== "none" || style.clip !== "auto") continue;
        let { left, right, width, height } = control.getBoundingClientRect();
        if (width === 0 || height === 0) continue;
        let inside = { left: box.left, right: box.right };
        for (let p = control.parentElement; p && p !== holder; p = p.parentElement) {
          const overflow = getComputedStyle(p).overflowX;
          if (overflow === "visible") continue;
          const r = p.getBoundingClientRect();
          // A part that scrolls must show its controls whole; one that clips on purpose (a colour swatch) shows what it shows.
          if (overflow === "auto" || overflow === "scroll") inside = { left: Math.max(inside.left, r.left), right: Math.min(inside.right, r.right) };
          else [left, right] = [Math.max(left, r.left), Math.min(right, r.right)];
        }
        if (left < inside.left - 0.5 || right > inside.right + 0.5) {
          const label = (control.textContent || control.getAttribute("aria-label") || control.tagName).trim();
          found.push(`"${label}" cut: ${Math.round(left)}..${Math.round(right)} in ${Math.round(inside.left)}..${Math.round(inside.right)}`);
        }
      }
      for (const title of holder.querySelectorAll("h1")) if (title.scrollWidth > title.clientWidth + 1) found.push(`"${title.textContent}" cut short`);
    }
    return found;
  }, selector);
}

async function panelsFit() {
  const { page } = app;
  const logo = "/api/assets/asset_logo/file";
  const elements = [
    { id: "t1", type: "text", name: "Headline text", x: 100, y: 100, width: 500, height: 120, zIndex: 6, content: "Hello", fontSize: 48, color: "#ffffff" },
    { id: "i1", type: "image", name: "Logo picture", x: 800, y: 100, width: 300, height: 300, zIndex: 5, src: logo },
    { id: "s1", type: "shape", name: "Backdrop shape", x: 100, y: 500, width: 400, height: 200, zIndex: 4, backgroundColor: "#ff6b6b" },
    { id: "b1", type: "browser", name: "Web page", x: 1200, y: 100, width: 300, height: 200, zIndex: 3 },
    { id: "a1", type: "alert", name: "Alert zone", x: 1200, y: 800, width: 300, height: 200, zIndex: 2 },
    { id: "g1", type: "shape", name: "Member one", x: 1200, y: 500, width: 200, height: 100, zIndex: 1, groupId: "grp" },
    { id: "g2", type: "shape", name: "Member two", x: 1450, y: 500, width: 200, height: 100, zIndex: 0, groupId: "grp" },
  ];
  const { overlayId, call: api } = await storedOverlay("Panels", { elements, groups: [{ id: "grp", name: "A locked group", locked: true }] });
  const { alertTemplate } = await api("POST", "/api/alerts", {
    name: "Panels", eventType: "follow", canvasWidth: 800, canvasHeight: 200, duration: 5000, animationIn: "fade", animationOut: "fade", soundVolume: 100,
    data: { elements: [{ ...elements[0], x: 20, y: 20, width: 300, height: 80 }, { ...elements[1], x: 400, y: 20, width: 150, height: 150 }, { ...elements[2], x: 600, y: 20, width: 100, height: 100 }], groups: [] },
  });
  const layers = page.getByTestId("layers-panel");
  const row = (name) => layers.getByTestId("layer-row").filter({ hasText: name });
  const problems = [];
  const check = async (where) => {
    for (const holder of ['[data-testid="properties-panel"]', '[data-testid="alert-settings"]', "header"]) {
      if ((await page.locator(holder).count()) > 0) problems.push(...(await cutOff(page, holder)).map((p) => `${where}: ${p}`));
    }
  };

  for (const [width, height] of [[1400, 900], [1024, 700]]) {
    await page.setViewportSize({ width, height });
    await page.goto(`${h.appUrl}#/overlay/${overlayId}/edit`);
    await row("Headline text").waitFor();
    await check(`${width}x${height} overlay, nothing selected`);
    await layers.getByTestId("group-header").click();
    await page.getByText("Elements in Group (2)").waitFor();
    await check(`${width}x${height} overlay, the group`);
    await layers.getByTestId("group-header").click(); // closes it again, still selected
    for (const name of ["Headline text", "Logo picture", "Backdrop shape", "Web page", "Alert zone"]) {
      await row(name).click();
      await page.getByTestId("properties-panel").getByRole("textbox").first().waitFor();
      await check(`${width}x${height} overlay, ${name}`);
    }
    // Several picked with Ctrl: the panel counts them and offers to group them.
    await row("Headline text").click({ modifiers: ["Control"] });
    await row("Backdrop shape").click({ modifiers: ["Control"] });
    await page.getByText("elements selected").waitFor();
    await check(`${width}x${height} overlay, several selected`);

    await page.goto(`${h.appUrl}#/alerts/${alertTemplate.id}/edit`);
    await page.getByTestId("alert-settings").waitFor();
    await row("Headline text").waitFor();
    await check(`${width}x${height} alert, its settings`);
    for (const name of ["Headline text", "Logo picture", "Backdrop shape"]) {
      await row(name).click();
      await page.getByTestId("properties-panel").waitFor();
      await check(`${width}x${height} alert, ${name}`);
    }
  }
  assert.deepEqual(problems, []);
  assert.deepEqual(app.problems, []);
}
