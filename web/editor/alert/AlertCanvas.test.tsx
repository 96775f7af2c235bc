import { act, fireEvent, render, screen } from "@testing-library/react";
import { useEffect, useState } from "react";
import { describe, expect, it, vi } from "vitest";

const release = vi.hoisted(() => vi.fn());
vi.mock("../../audio/assetProxy", () => ({
  useAssetUrl: (src?: string) => src,
  loadAssetUrl: async (id: string) => `blob:${id}`,
  retainAssetUrl: () => release,
}));

import type { AlertTemplate } from "../../hooks/alerts";
import type { OverlayElement } from "../overlayTypes";
import { HIDDEN_MENU, type ContextMenuState } from "../canvasTypes";
import { AlertCanvas } from "./AlertCanvas";
import { useAlertEditorState, type AlertEditorStateApi } from "./useAlertEditorState";

const shape = (id: string, extra: Partial<OverlayElement> = {}): OverlayElement => ({
  id, type: "shape", name: id, x: 100, y: 50, width: 80, height: 40, ...extra,
});

const seen: { editor?: AlertEditorStateApi } = {};

function Harness({ template }: { template: AlertTemplate }) {
  const editor = useAlertEditorState("New Alert");
  const [menu, setMenu] = useState<ContextMenuState>(HIDDEN_MENU);
  const { load } = editor;
  useEffect(() => load(template), [load, template]);
  useEffect(() => {
    seen.editor = editor;
  });
  return (
    <AlertCanvas
      elements={editor.elements}
      selectedElement={editor.selectedElement}
      selectedElements={editor.selectedElements}
      showGrid
      canvasWidth={800}
      canvasHeight={200}
      contextMenu={menu}
      onContextMenu={setMenu}
      setElements={editor.setElements}
      updateElement={editor.updateElement}
      setSelectedElement={editor.setSelectedElement}
      setSelectedElements={editor.setSelectedElements}
      startGesture={editor.startGesture}
      endGesture={editor.endGesture}
    />
  );
}

const show = (elements: OverlayElement[]) =>
  render(
    <Harness
      template={{ id: "a", name: "A", eventType: "follow", canvasWidth: 800, canvasHeight: 200, duration: 5000,
        animationIn: "fade", animationOut: "fade", soundVolume: 100, data: { elements, groups: [] } }}
    />,
  );
const editor = () => seen.editor!;
const box = (id: string) => screen.getAllByTestId("alert-element").find((e) => e.dataset.elementId === id)!;
const snapshots = () => editor().history.snapshots.length;

describe("AlertCanvas", () => {
  it("a plain click selects and records one snapshot", () => {
    show([shape("a"), shape("b")]);
    fireEvent.mouseDown(box("a"), { clientX: 110, clientY: 60 });
    fireEvent.mouseUp(window);
    expect([editor().selectedElement, snapshots()]).toEqual(["a", 2]);
    fireEvent.mouseUp(window);
    expect(snapshots()).toBe(2);
  });

  it("a drag moves the element, held at 0 past the left and top, then records once", () => {
    show([shape("a")]);
    fireEvent.mouseDown(box("a"), { clientX: 110, clientY: 60 });
    fireEvent.mouseMove(window, { clientX: 300, clientY: 100 });
    expect(editor().elements[0]).toMatchObject({ x: 290, y: 90 });
    fireEvent.mouseMove(window, { clientX: 0, clientY: 5 });
    expect(editor().elements[0]).toMatchObject({ x: 0, y: 0 });
    expect(snapshots()).toBe(1);
    fireEvent.mouseUp(window);
    expect(snapshots()).toBe(2);
  });

  it("Ctrl-click toggles the multi-selection without moving or recording", () => {
    show([shape("a"), shape("b", { x: 300 })]);
    fireEvent.mouseDown(box("a"), { clientX: 110, clientY: 60, ctrlKey: true });
    fireEvent.mouseDown(box("b"), { clientX: 310, clientY: 60, metaKey: true });
    fireEvent.mouseMove(window, { clientX: 500, clientY: 150 });
    fireEvent.mouseUp(window);
    expect([editor().selectedElement, editor().selectedElements, snapshots()]).toEqual(["a", ["a", "b"], 1]);
    expect(editor().elements.map((e) => e.x)).toEqual([100, 300]);
  });

  it("a handle resizes with the edge rules; the rotation knob turns unrounded", () => {
    show([shape("a")]);
    fireEvent.mouseDown(box("a"), { clientX: 110, clientY: 60 });
    fireEvent.mouseUp(window);
    const handle = (name: string) => screen.getByTestId("alert-handles").querySelector<HTMLElement>(`[data-handle="${name}"]`)!;
    fireEvent.mouseDown(handle("w"), { clientX: 100, clientY: 70 });
    fireEvent.mouseMove(window, { clientX: 400, clientY: 70 });
    fireEvent.mouseUp(window);
    expect(editor().elements[0]).toMatchObject({ x: 160, width: 20, height: 40 });
    // centre of the 20 × 40 box at (160, 50) is (170, 70)
    fireEvent.mouseDown(handle("rotate"), { clientX: 170, clientY: 0 });
    fireEvent.mouseMove(window, { clientX: 240, clientY: 70 });
    fireEvent.mouseUp(window);
    expect(editor().elements[0].rotation).toBeCloseTo(90, 10);
    expect(snapshots()).toBe(4);
  });

  it("an element stored without x, y or size drags, resizes and turns to finite numbers only", () => {
    const bare = { id: "a", type: "shape", name: "a", x: null, width: 80, height: null } as unknown as OverlayElement;
    show([bare]);
    fireEvent.mouseDown(box("a"), { clientX: 10, clientY: 10 });
    fireEvent.mouseMove(window, { clientX: 60, clientY: 40 });
    fireEvent.mouseUp(window);
    expect(editor().elements[0]).toMatchObject({ x: 50, y: 30 });
    const handle = (name: string) => screen.getByTestId("alert-handles").querySelector<HTMLElement>(`[data-handle="${name}"]`)!;
    fireEvent.mouseDown(handle("s"), { clientX: 90, clientY: 30 });
    fireEvent.mouseMove(window, { clientX: 90, clientY: 70 });
    fireEvent.mouseUp(window);
    fireEvent.mouseDown(handle("rotate"), { clientX: 90, clientY: 0 });
    fireEvent.mouseMove(window, { clientX: 200, clientY: 50 });
    fireEvent.mouseUp(window);
    const numbers = editor().history.snapshots.flatMap((snap) => snap.elements.flatMap((el) => Object.values(el).filter((v) => typeof v === "number")));
    expect(numbers.every(Number.isFinite)).toBe(true);
    expect(editor().elements[0]).toMatchObject({ x: 50, y: 30, width: 80, height: 40 });
  });

  it("a mouse-down on the empty canvas clears the element selections", () => {
    show([shape("a")]);
    fireEvent.mouseDown(box("a"), { clientX: 110, clientY: 60 });
    fireEvent.mouseDown(screen.getByTestId("alert-canvas"));
    expect([editor().selectedElement, editor().selectedElements]).toEqual([null, []]);
  });

  it("a right click at (10, 10) adds an element at (0, 0) without a snapshot", () => {
    show([]);
    fireEvent.contextMenu(screen.getByTestId("alert-canvas"), { clientX: 10, clientY: 10 });
    fireEvent.click(screen.getByText("Add Text"));
    expect(editor().elements).toHaveLength(1);
    expect(editor().elements[0]).toMatchObject({ type: "text", x: 0, y: 0, content: "{username} followed!" });
    expect([editor().selectedElement, editor().selectedElements, snapshots()]).toEqual([editor().elements[0].id, [], 1]);
    expect(screen.queryByTestId("alert-context-menu")).toBeNull();
  });

  it("draws hidden elements too", () => {
    show([shape("a", { hidden: true })]);
    expect(box("a")).toBeTruthy();
  });

  it("probes an image's natural size once and stores it without a snapshot", async () => {
    const sizes = vi.fn(async (_src: string) => ({ width: 640, height: 360 }));
    const original = globalThis.Image;
    globalThis.Image = class {
      naturalWidth = 640;
      naturalHeight = 360;
      onload: (() => void) | null = null;
      set src(value: string) {
        void sizes(value);
        queueMicrotask(() => this.onload?.());
      }
    } as unknown as typeof Image;
    try {
      show([{ id: "i", type: "image", name: "i", x: 0, y: 0, width: 100, height: 100, src: "/api/assets/pic/file" }]);
      await act(async () => {});
      expect(sizes).toHaveBeenCalledWith("blob:pic");
      expect(editor().elements[0]).toMatchObject({ naturalWidth: 640, naturalHeight: 360 });
      expect([sizes.mock.calls.length, snapshots(), release.mock.calls.length]).toEqual([1, 1, 1]);
    } finally {
      globalThis.Image = original;
    }
  });
});
