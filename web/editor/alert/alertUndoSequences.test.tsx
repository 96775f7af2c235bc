import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { describe, expect, it, vi } from "vitest";

const api = vi.hoisted(() => ({
  alertsApi: {
    getAlertTemplate: vi.fn(),
    createAlertTemplate: vi.fn(),
    updateAlertTemplate: vi.fn(),
    getAlertLiveUrl: (id: string) => `https://backend.test/api/alerts/${id}/live`,
  },
  assetsApi: { getAssets: vi.fn(), uploadAsset: vi.fn() },
  twitchApi: {},
}));
vi.mock("react-hot-toast", () => ({ default: Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }) }));
vi.mock("../../api/endpoints", () => api);
vi.mock("../../audio/assetProxy", () => ({ useAssetUrl: (s?: string) => s, loadAssetUrl: async () => null, retainAssetUrl: () => () => {}, prefetchAssets: () => {} }));

import { AlertEditor } from "../AlertEditor";

// Undo and redo on the alert editor's page, with the pointer at work on its canvas: every
// layout an undo or redo shows must be one the user made.

const template = {
  id: "a1", name: "Raid", eventType: "raid", canvasWidth: 800, canvasHeight: 300, duration: 3000,
  animationIn: "fade", animationOut: "fade", soundVolume: 100,
  data: { elements: [{ id: "s1", type: "shape", name: "First", x: 300, y: 100, width: 50, height: 50, zIndex: 0 }], groups: [] },
};

/** The layout as drawn: each element's box and turn, by id. */
const shown = () =>
  screen
    .queryAllByTestId("alert-element")
    .map((e) => `${e.dataset.elementId} ${e.style.left} ${e.style.top} ${e.style.width} ${e.style.height} ${e.style.transform}`)
    .sort()
    .join("\n");

async function editor() {
  api.alertsApi.getAlertTemplate.mockResolvedValue({ data: { alertTemplate: template } });
  api.assetsApi.getAssets.mockResolvedValue({ data: { assets: [] } });
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <MemoryRouter initialEntries={["/alerts/a1/edit"]}>
        <Routes>
          <Route path="/alerts/:id/edit" element={<AlertEditor />} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
  await waitFor(() => expect(screen.queryAllByTestId("alert-element")).toHaveLength(1));

  const timeline = [shown()];
  const made = new Set(timeline);
  let pos = 0;
  let gesture = false;
  const userDid = () => {
    const now = shown();
    if (now === timeline[pos]) return;
    timeline.splice(pos + 1);
    timeline.push(now);
    made.add(now);
    pos = timeline.length - 1;
  };
  const key = (init: { key: string; ctrlKey?: boolean; metaKey?: boolean }, direction: -1 | 1) => {
    const before = shown();
    fireEvent.keyDown(window, init);
    const now = shown();
    if (gesture) {
      expect(now, `${init.key} during a gesture`).toBe(before);
      return;
    }
    const next = Math.min(Math.max(pos + direction, 0), timeline.length - 1);
    expect(made.has(now), "undo or redo built a layout the user never made").toBe(true);
    expect(now).toBe(timeline[next]);
    pos = next;
  };
  const box = (id: string) => screen.getAllByTestId("alert-element").find((e) => e.dataset.elementId === id)!;
  const handle = (name: string) => document.querySelector<HTMLElement>(`[data-handle="${name}"]`)!;
  const press = (target: HTMLElement, x: number, y: number) => {
    fireEvent.mouseDown(target, { button: 0, clientX: x, clientY: y });
    gesture = true;
  };

  return {
    box,
    ids: () => screen.queryAllByTestId("alert-element").map((e) => e.dataset.elementId!),
    addShape() {
      fireEvent.click(document.querySelector<HTMLElement>('button[aria-label="addElement"]')!);
      fireEvent.click(screen.getByText("Shape Element"));
      userDid();
    },
    select: (id: string) => fireEvent.click(document.querySelector<HTMLElement>(`[data-element-row="${id}"]`)!),
    press: (id: string, x: number, y: number) => press(box(id), x, y),
    pressHandle: (name: string, x: number, y: number) => press(handle(name), x, y),
    move: (x: number, y: number) => fireEvent.mouseMove(window, { clientX: x, clientY: y }),
    release() {
      fireEvent.mouseUp(window);
      gesture = false;
      userDid();
    },
    undo: () => key({ key: "z", ctrlKey: true }, -1),
    redo: () => key({ key: "y", ctrlKey: true }, 1),
    redoMeta: () => key({ key: "y", metaKey: true }, 1),
  };
}

// Whole sequences on the whole page: a generous limit for a busy machine.
describe("alert editor: undo and redo while the pointer works", { timeout: 60_000 }, () => {
  it("Ctrl+Z while a newly added shape is dragged: the shape stays; undo then takes the move, then the shape, and redo brings both", async () => {
    const e = await editor();
    e.addShape(); // at (20, 20), 100 × 100
    const id = e.ids().find((x) => x !== "s1")!;
    e.press(id, 30, 30);
    e.move(60, 50);
    e.undo();
    e.move(90, 70);
    e.release();
    expect(e.box(id).style).toMatchObject({ left: "80px", top: "60px" });
    e.undo();
    e.undo();
    expect(e.ids()).toEqual(["s1"]);
    e.redo();
    e.redo();
    expect(e.box(id).style).toMatchObject({ left: "80px", top: "60px" });
  });

  it("Ctrl+Y while resizing and Ctrl+Z while turning wait for the release", async () => {
    const e = await editor();
    e.press("s1", 310, 110);
    e.move(340, 130);
    e.release();
    e.undo();
    e.select("s1");
    e.pressHandle("se", 350, 150);
    e.move(380, 170);
    e.redoMeta();
    e.release();
    e.pressHandle("rotate", 325, 85);
    e.move(420, 125);
    e.undo();
    e.release();
    e.undo();
    e.undo();
    e.redo();
    e.redo();
  });
});
