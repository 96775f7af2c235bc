// The main road to an edited overlay, in Chromium over the real native bridge, against
// the development backend: project, overlay, in-place text edit, save, reload, live channel.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, before, beforeEach, describe, it } from "node:test";
import { startHarness } from "./support/harness.mjs";
import { loginThroughPoll, reopenApp } from "./support/page.mjs";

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

describe("overlay editor", { timeout: 180_000 }, () => {
  it("creates a project, adds an overlay, edits its text in place, saves and finds the edit after a reload", async () => {
    try {
      await mainRoad();
    } catch (e) {
      mkdirSync("test-results", { recursive: true });
      await app.page.screenshot({ path: "test-results/editor-failure.png" }).catch(() => undefined);
      throw e;
    }
  });
});

async function mainRoad() {
  const { page } = app;
  await page.goto(h.appUrl);
  await page.waitForURL(/#\/login$/);
  await loginThroughPoll(app, h);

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
  await page.getByText("Add elements to get started").waitFor();
  await canvas.click({ button: "right", position: { x: 150, y: 120 } });
  await page.getByRole("button", { name: "Add Text" }).click();
  await canvas.click({ button: "right", position: { x: 600, y: 300 } });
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
  const token = await page.evaluate(() => localStorage.getItem("token"));
  assert.ok(!JSON.parse(storage).brevalon_editor_logs?.includes(token), "the token is never logged");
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
