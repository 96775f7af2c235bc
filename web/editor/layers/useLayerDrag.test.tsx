import { fireEvent, render, screen } from "@testing-library/react";
import { createRef, useState } from "react";
import { useStore } from "zustand";
import { describe, expect, it, vi } from "vitest";
import type { EditorDocument } from "../applyCommand";
import { createEditorStore } from "../editorStore";
import { OverlayCommandManager } from "../OverlayCommandManager";
import type { OverlayElement } from "../overlayTypes";
import { LayersPanel } from "./LayersPanel";
import { useLayerDrag } from "./useLayerDrag";

const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
vi.mock("react-hot-toast", () => ({ default: toast }));

const el = (id: string, zIndex: number, groupId?: string): OverlayElement => ({
  id, type: "shape", name: id, x: 0, y: 0, width: 1, height: 1, zIndex, ...(groupId ? { groupId } : {}),
});
const noop = () => {};

function Host({ initial, manager }: { initial: EditorDocument; manager: OverlayCommandManager }) {
  const [store] = useState(() => {
    const made = createEditorStore("Test", true);
    made.setState(initial);
    return made;
  });
  const s = useStore(store);
  const drag = useLayerDrag(store, manager);
  return (
    <LayersPanel
      elements={s.elements}
      groups={s.groups}
      listDragState={s.listDragState}
      groupDragState={s.groupDragState}
      {...drag}
      selectedElement={null}
      selectedElements={[]}
      selectedGroup={null}
      expandedGroups={new Set(["g"])}
      showAddMenu={false}
      addMenuRef={createRef()}
      onSelectElement={noop}
      onSelectGroup={noop}
      onToggleExpanded={noop}
      onDeleteElement={noop}
      onUngroup={noop}
      onAddElement={noop}
      onInsertGroupAsset={noop}
      onToggleAddMenu={noop}
    />
  );
}

const row = (id: string) => document.querySelector<HTMLElement>(`[data-element-row="${id}"]`)!;
const names = () => [...document.querySelectorAll("[data-element-row]")].map((r) => r.getAttribute("data-element-row"));
const faded = () => document.querySelectorAll("[data-element-row].opacity-50, [data-testid=group-header].opacity-50").length;

describe("layers list drags with the editor's state", () => {
  it("drag #3 over #1 and drop: it goes on top, three reorders in one undo step, nothing stays faded", () => {
    const manager = new OverlayCommandManager();
    render(<Host initial={{ elements: [el("a", 0), el("b", 1), el("c", 2)], groups: [] }} manager={manager} />);
    expect(names()).toEqual(["c", "b", "a"]);
    fireEvent.dragStart(row("a"));
    expect(row("a").className).toContain("opacity-50");
    fireEvent.dragOver(row("c"));
    expect(row("c").className).toContain("border-dashed");
    fireEvent.drop(row("c"));
    fireEvent.dragEnd(row("a"));
    expect(names()).toEqual(["a", "c", "b"]);
    expect(manager.undoStack).toHaveLength(1);
    expect((manager.undoStack[0].payload.commands as Array<{ payload: { zIndex: number } }>).map((c) => c.payload.zIndex)).toEqual([2, 1, 0]);
    expect(faded()).toBe(0);
  });

  it("a header drag released outside the list leaves no row faded", () => {
    render(<Host initial={{ elements: [el("m1", 3, "g"), el("m2", 2, "g"), el("u", 1)], groups: [{ id: "g", name: "G" }] }} manager={new OverlayCommandManager()} />);
    fireEvent.dragStart(screen.getByTestId("group-header"));
    expect(faded()).toBe(1);
    fireEvent.dragEnd(screen.getByTestId("group-header"));
    expect(faded()).toBe(0);
  });

  it("a member dragged onto another swaps them; onto an ungrouped row it leaves the group", () => {
    const manager = new OverlayCommandManager();
    render(<Host initial={{ elements: [el("m1", 3, "g"), el("m2", 2, "g"), el("u", 1)], groups: [{ id: "g", name: "G" }] }} manager={manager} />);
    fireEvent.dragStart(row("m2"));
    fireEvent.dragOver(row("m1"));
    expect(row("m1").className).toContain("border-dashed");
    fireEvent.drop(row("m1"));
    fireEvent.dragEnd(row("m2"));
    expect(names()).toEqual(["m2", "m1", "u"]);
    const member = row("m1");
    fireEvent.dragStart(member);
    fireEvent.dragOver(row("u"));
    expect(row("u").className).toContain("border-destructive");
    fireEvent.drop(row("u"));
    // the member's row left the page with the drop, so its drag end reaches nobody
    expect(member.isConnected).toBe(false);
    expect(toast.success).toHaveBeenCalledWith("Element removed from group");
    // m1 now stands just above the group, outside it
    expect(document.querySelectorAll("[data-testid=layer-row]")[0].getAttribute("data-element-row")).toBe("m1");
    expect(faded()).toBe(0);
    // the next drag is a plain list drag again
    fireEvent.dragStart(row("u"));
    fireEvent.dragOver(row("m1"));
    expect(row("m1").className).toContain("border-primary");
    expect(row("m1").className).not.toContain("border-destructive");
  });

  it("an ungrouped row dropped on a header joins the group at the bottom", () => {
    render(<Host initial={{ elements: [el("m1", 3, "g"), el("u", 9)], groups: [{ id: "g", name: "G" }] }} manager={new OverlayCommandManager()} />);
    fireEvent.dragStart(row("u"));
    fireEvent.dragOver(screen.getByTestId("group-header"));
    fireEvent.drop(screen.getByTestId("group-header"));
    fireEvent.dragEnd(row("u"));
    expect(screen.getAllByTestId("member-row").map((r) => r.getAttribute("data-element-row"))).toEqual(["m1", "u"]);
    expect(toast.success).toHaveBeenCalledWith("Element added to group");
  });
});
