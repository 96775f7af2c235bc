import { act, fireEvent, renderHook } from "@testing-library/react";
import { createRef } from "react";
import { describe, expect, it, vi } from "vitest";

vi.mock("react-hot-toast", () => ({ default: Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }) }));

import { createEditorStore } from "./editorStore";
import { OverlayCommandManager } from "./OverlayCommandManager";
import type { OverlayElement } from "./overlayTypes";
import { useEditorActions } from "./useEditorActions";

const text = (id: string): OverlayElement => ({ id, type: "text", name: id, x: 0, y: 0, width: 100, height: 40, content: "hi" });

function setup(ready = true) {
  const store = createEditorStore("T", ready);
  if (ready) store.setState({ elements: [text("a"), text("b")] });
  const holder = document.body.appendChild(document.createElement("div"));
  const addMenuRef = createRef<HTMLElement>() as { current: HTMLElement | null };
  addMenuRef.current = holder;
  const { result, unmount } = renderHook(() => useEditorActions(store, new OverlayCommandManager(), addMenuRef));
  return { store, actions: result.current, holder, unmount };
}

describe("useEditorActions", () => {
  it("deleting the element being edited in place closes the editor and its selection", () => {
    const { store, actions } = setup();
    store.setState({ editingElementId: "a", selectedElement: "a", selectedElements: ["a", "b"] });
    act(() => actions.onDeleteElement("a"));
    expect(store.getState()).toMatchObject({ editingElementId: null, selectedElement: null, selectedElements: ["b"] });
    expect(store.getState().elements.map((e) => e.id)).toEqual(["b"]);
  });

  it("a press outside the add menu closes it; one inside keeps it", () => {
    const { store, actions, holder, unmount } = setup();
    act(() => actions.onToggleAddMenu());
    expect(store.getState().showAddMenu).toBe(true);
    fireEvent.mouseDown(holder);
    expect(store.getState().showAddMenu).toBe(true);
    act(() => {
      fireEvent.mouseDown(document.body);
    });
    expect(store.getState().showAddMenu).toBe(false);
    unmount();
    holder.remove();
  });

  it("adding at a canvas point centres the 150 px box there, on the grid while it is shown", () => {
    const { store, actions } = setup();
    act(() => actions.onAddElementAt("shape", 500, 300));
    store.setState({ showGrid: false });
    act(() => actions.onAddElementAt("shape", 500, 300));
    expect(store.getState().elements.slice(2).map((e) => [e.x, e.y])).toEqual([[426, 226], [425, 225]]);
    expect(store.getState().selectedElement).toBe(store.getState().elements[3].id);
  });

  it("takes no edit before the document has loaded", () => {
    const { store, actions } = setup(false);
    act(() => actions.onAddElement("text"));
    act(() => actions.onGroupSelected());
    expect(store.getState()).toMatchObject({ elements: [], edits: 0 });
  });
});
