import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CanvasArea, type CanvasAreaProps } from "./CanvasArea";
import type { ElementGroup, OverlayElement } from "./overlayTypes";

afterEach(cleanup);

const el = (id: string, extra: Partial<OverlayElement> = {}): OverlayElement => ({
  id, type: "shape", name: id, x: 10, y: 20, width: 100, height: 50, ...extra,
});

function draw(over: Partial<CanvasAreaProps> = {}) {
  const props: CanvasAreaProps = {
    elements: [],
    groups: [],
    selectedElement: null,
    selectedElements: [],
    selectedGroup: null,
    showGrid: true,
    contextMenu: { visible: false, x: 0, y: 0 },
    tooltipState: { visible: false, x: 0, y: 0, w: 0, h: 0 },
    editingElementId: null,
    canvasContainerRef: createRef(),
    canvasRef: createRef(),
    onCanvasContextMenu: vi.fn(),
    onCanvasMouseDown: vi.fn(),
    onElementMouseDown: vi.fn(),
    onElementDoubleClick: vi.fn(),
    onResizeMouseDown: vi.fn(),
    onRotateMouseDown: vi.fn(),
    onGroupResizeStart: vi.fn(),
    onGroupRotateStart: vi.fn(),
    onAddElementAt: vi.fn(),
    onUpdateElement: vi.fn(),
    onSetEditingElementId: vi.fn(),
    ...over,
  };
  const view = render(<CanvasArea {...props} />);
  return { props, view };
}

const drawnIds = () => [...document.querySelectorAll("[data-element-id]")].map((n) => n.getAttribute("data-element-id"));

describe("CanvasArea", () => {
  it("shows the empty notice without elements, and a right click still reaches the page", () => {
    const { props } = draw();
    screen.getByText("Overlay Canvas");
    screen.getByText("1920 × 1080px (50% scale)");
    fireEvent.contextMenu(screen.getByTestId("canvas"));
    expect(props.onCanvasContextMenu).toHaveBeenCalledTimes(1);
  });

  it("draws visible elements in zIndex order and skips hidden ones and hidden groups' members", () => {
    const groups: ElementGroup[] = [{ id: "g", name: "G", hidden: true }];
    draw({
      elements: [el("top", { zIndex: 150 }), el("low", { zIndex: -1 }), el("tie1"), el("tie2"), el("hid", { hidden: true }), el("member", { groupId: "g" }), el("orphan", { groupId: "gone" })],
      groups,
      selectedElement: "hid",
      selectedGroup: "g",
    });
    expect(drawnIds()).toEqual(["low", "tie1", "tie2", "orphan", "top"]);
    expect(screen.queryByTestId("selection-handles")).toBeNull();
    expect(screen.queryByTestId("group-outline")).toBeNull();
  });

  it("marks selected elements, rings locked members in teal and gives each its handles", () => {
    draw({
      elements: [el("a"), el("b", { groupId: "g" }), el("c")],
      groups: [{ id: "g", name: "G", locked: true }],
      selectedElement: "a",
      selectedElements: ["b"],
    });
    const box = (id: string) => document.querySelector<HTMLElement>(`[data-element-id="${id}"]`)!;
    expect(box("a").dataset.selected).toBe("true");
    expect(box("a").style.boxShadow).toContain("#2dd4bf");
    expect(box("b").style.boxShadow).toContain("#14b8a6");
    expect(box("c").dataset.selected).toBeUndefined();
    expect(screen.getAllByTestId("selection-handles")).toHaveLength(2);
  });

  it("handles report their key and do not reach the canvas", () => {
    const { props } = draw({ elements: [el("a", { rotation: 90 })], selectedElement: "a" });
    const nw = document.querySelector<HTMLElement>('[data-handle="nw"]')!;
    expect(nw.style.cursor).toBe("ne-resize");
    fireEvent.mouseDown(nw);
    expect(props.onResizeMouseDown).toHaveBeenCalledWith(expect.anything(), "a", "nw");
    fireEvent.mouseDown(document.querySelector('[data-handle="rotate"]')!);
    expect(props.onRotateMouseDown).toHaveBeenCalledWith(expect.anything(), "a");
    expect(props.onCanvasMouseDown).not.toHaveBeenCalled();
  });

  it("draws the menu, the drag label and the notice at full size, outside the scaled layer", () => {
    draw({ contextMenu: { visible: true, x: 500, y: 300 }, tooltipState: { visible: true, x: 600, y: 400, w: 10, h: 10 } });
    const layer = screen.getByTestId("canvas");
    const menu = screen.getByTestId("canvas-context-menu");
    const label = screen.getByTestId("position-label");
    const notice = screen.getByTestId("empty-canvas-notice");
    for (const piece of [menu, label, notice]) expect(layer.contains(piece)).toBe(false);
    // canvas point × the scale in effect (half size here), inside the 1 px frame border
    expect([menu.style.left, menu.style.top]).toEqual(["251px", "151px"]);
    expect(label.style.left).toBe("301px");
    expect(notice.textContent).toContain("Right-click the canvas");
  });

  it("the grid follows its toggle", () => {
    const { view, props } = draw({ showGrid: true });
    expect(screen.queryByTestId("canvas-grid")).not.toBeNull();
    view.rerender(<CanvasArea {...props} showGrid={false} />);
    expect(screen.queryByTestId("canvas-grid")).toBeNull();
  });

  it("the context menu adds at its own point and keeps its mouse-down to itself", () => {
    const { props } = draw({ contextMenu: { visible: true, x: 500, y: 300 } });
    fireEvent.mouseDown(screen.getByText("Add Shape"));
    expect(props.onCanvasMouseDown).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("Add Shape"));
    expect(props.onAddElementAt).toHaveBeenCalledWith("shape", 500, 300);
  });

  it.each<[string | undefined, string]>([
    ["https://example.com/w", "https://example.com/w"],
    ["javascript:alert(1)", "about:blank"],
    [undefined, "about:blank"],
  ])("a browser element with %j loads %j in a sandboxed frame", (url, expected) => {
    draw({ elements: [el("b", { type: "browser", browserUrl: url })] });
    const frame = document.querySelector("iframe")!;
    expect(frame.getAttribute("src")).toBe(expected);
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts allow-same-origin");
  });

  it("the position label never goes above the canvas", () => {
    draw({ tooltipState: { visible: true, x: 5, y: 20, w: 100, h: 50 } });
    const label = screen.getByTestId("position-label");
    expect(label.style.top).toBe("0px");
    expect(label.textContent).toBe("X: 5 \u00a0 Y: 20 \u00a0 W: 100 \u00a0 H: 50");
  });

  describe("in-place text editor", () => {
    const text = el("t", { type: "text", content: "Old" });

    it("Enter stores the typed text without a line break and closes", () => {
      const { props } = draw({ elements: [text], editingElementId: "t" });
      const editor = screen.getByTestId("inplace-editor");
      expect(editor.textContent).toBe("Old");
      editor.textContent = "New text";
      // jsdom has no layout: innerText reads as textContent here
      Object.defineProperty(editor, "innerText", { get: () => editor.textContent });
      fireEvent.keyDown(editor, { key: "Enter", shiftKey: true });
      expect(props.onUpdateElement).toHaveBeenCalledWith("t", { content: "New text" });
      expect(props.onSetEditingElementId).toHaveBeenCalledWith(null);
      fireEvent.blur(editor);
      expect(props.onUpdateElement).toHaveBeenCalledTimes(1);
    });

    it("Escape closes without storing, also when focus leaves afterwards", () => {
      const { props } = draw({ elements: [text], editingElementId: "t" });
      const editor = screen.getByTestId("inplace-editor");
      editor.textContent = "typed";
      fireEvent.keyDown(editor, { key: "Escape" });
      fireEvent.blur(editor);
      expect(props.onUpdateElement).not.toHaveBeenCalled();
      expect(props.onSetEditingElementId).toHaveBeenCalledWith(null);
    });

    it("pasting inserts plain text only", () => {
      draw({ elements: [text], editingElementId: "t" });
      const editor = screen.getByTestId("inplace-editor");
      const exec = vi.fn();
      document.execCommand = exec;
      const data = { getData: (type: string) => (type === "text/plain" ? "x" : "<b>x</b>") };
      act(() => {
        fireEvent.paste(editor, { clipboardData: data });
      });
      expect(exec).toHaveBeenCalledWith("insertText", false, "x");
      expect(editor.querySelector("b")).toBeNull();
    });
  });
});
