import { fireEvent, render, screen, within } from "@testing-library/react";
import { createRef } from "react";
import { describe, expect, it, vi } from "vitest";
import type { ElementGroup, OverlayElement } from "../overlayTypes";
import { NO_GROUP_DRAG, NO_LIST_DRAG, type GroupDragState, type LayersPanelProps, type ListDragState } from "../panelTypes";
import { reorderList } from "./layerReorder";
import { sortedLayers } from "./layerRows";
import { LayersPanel } from "./LayersPanel";

const el = (id: string, zIndex: number, extra: Partial<OverlayElement> = {}): OverlayElement => ({
  id, type: "shape", name: `name-${id}`, x: 0, y: 0, width: 10, height: 10, zIndex, ...extra,
});

// Sorted list: m1 (0), m2 (1), lost (2), c (3), b (4), a (5); "lost" names a missing group and is listed on its own.
const elements = [el("a", 0), el("b", 1), el("c", 2), el("m2", 4, { groupId: "g1" }), el("m1", 5, { groupId: "g1" }), el("lost", 3, { groupId: "gone" })];
const groups: ElementGroup[] = [{ id: "g1", name: "Logo group", locked: true }];
const ORDER = ["m1", "m2", "lost", "c", "b", "a"];

const CALLBACKS = [
  "onSelectElement", "onSelectGroup", "onToggleExpanded", "onListDragStart", "onListDragOver", "onListDragLeave",
  "onListDrop", "onListDragEnd", "onGroupDragStart", "onGroupDragOver", "onGroupDragLeave", "onGroupDrop",
  "onGroupDragEnd", "onDeleteElement", "onUngroup", "onAddElement", "onInsertGroupAsset", "onToggleAddMenu",
  "onAddToGroup", "onRemoveFromGroup", "onToggleElementHidden", "onToggleGroupHidden",
] as const;

function setup(over: Partial<LayersPanelProps> = {}) {
  const calls: Array<[string, ...unknown[]]> = [];
  const handlers = Object.fromEntries(
    CALLBACKS.map((name) => [name, vi.fn((...args: unknown[]) => void calls.push([name, ...args]))]),
  );
  const props: LayersPanelProps = {
    elements,
    groups,
    selectedElement: null,
    selectedElements: [],
    selectedGroup: null,
    expandedGroups: new Set(["g1"]),
    listDragState: NO_LIST_DRAG,
    groupDragState: NO_GROUP_DRAG,
    showAddMenu: false,
    addMenuRef: createRef(),
    ...(handlers as unknown as Pick<LayersPanelProps, (typeof CALLBACKS)[number]>),
    ...over,
  };
  const view = render(<LayersPanel {...props} />);
  return { calls, props, rerender: (more: Partial<LayersPanelProps>) => view.rerender(<LayersPanel {...props} {...more} />) };
}

const row = (id: string) => document.querySelector<HTMLElement>(`[data-element-row="${id}"]`)!;
const header = () => screen.getByTestId("group-header");
const listIds = (list: unknown) => (list as OverlayElement[]).map((e) => e.id);

type Target = () => HTMLElement;
type DragCase = [string, ListDragState | null, GroupDragState | null, Target, "dragStart" | "dragOver" | "dragLeave" | "drop" | "dragEnd", Array<[string, ...unknown[]]>];

const listDrag = (from: number): ListDragState => ({ draggingIndex: from, hoverIndex: null });
const groupDrag = (fromId: string): GroupDragState => ({ groupId: "g1", fromId, hoverId: null });
const LIST = expect.anything();

const dragCases: DragCase[] = [
  ["drag start on an ungrouped row gives its position", null, null, () => row("c"), "dragStart", [["onListDragStart", 3]]],
  ["drag start on a group header gives its first member's position", null, null, header, "dragStart", [["onListDragStart", 0]]],
  ["drag start on a member row starts a group drag", null, null, () => row("m2"), "dragStart", [["onGroupDragStart", "g1", "m2"]]],
  ["list drag over a row", listDrag(3), null, () => row("a"), "dragOver", [["onListDragOver", 5]]],
  ["list drag over a member row", listDrag(3), null, () => row("m2"), "dragOver", [["onListDragOver", 1]]],
  ["list drag leaves a row", listDrag(3), null, () => row("a"), "dragLeave", [["onListDragLeave"]]],
  ["list drop on a row", listDrag(3), null, () => row("a"), "drop", [["onListDrop", 3, 5, LIST]]],
  ["list drop on a member row reorders without joining", listDrag(4), null, () => row("m2"), "drop", [["onListDrop", 4, 1, LIST]]],
  ["list drop on the zone before a group", listDrag(3), null, () => screen.getByTestId("zone-before"), "drop", [["onListDrop", 3, 0, LIST], ["onListDragEnd"]]],
  ["list drop on the zone after a group", listDrag(4), null, () => screen.getByTestId("zone-after"), "drop", [["onListDrop", 4, 2, LIST], ["onListDragEnd"]]],
  ["an ungrouped row dropped on a header joins the group", listDrag(3), null, header, "drop", [["onAddToGroup", "c", "g1"], ["onListDragEnd"]]],
  ["a row of a missing group dropped on a header joins the group", listDrag(2), null, header, "drop", [["onAddToGroup", "lost", "g1"], ["onListDragEnd"]]],
  ["a group dropped on its own header does nothing", listDrag(0), null, header, "drop", []],
  ["drag end of a row", listDrag(3), null, () => row("c"), "dragEnd", [["onListDragEnd"]]],
  ["drag end of a header, also after a release outside the list", listDrag(0), null, header, "dragEnd", [["onListDragEnd"]]],
  ["group drag over a member of the same group", null, groupDrag("m2"), () => row("m1"), "dragOver", [["onGroupDragOver", "g1", "m1"]]],
  ["group drag leaves a member", null, groupDrag("m2"), () => row("m1"), "dragLeave", [["onGroupDragLeave", "g1"]]],
  ["group drop on a member swaps", null, groupDrag("m2"), () => row("m1"), "drop", [["onGroupDrop", "g1", "m2", "m1"]]],
  ["a member dropped on an ungrouped row leaves its group", null, groupDrag("m2"), () => row("b"), "drop", [["onRemoveFromGroup", "m2"]]],
  ["drag end of a member", null, groupDrag("m2"), () => row("m2"), "dragEnd", [["onGroupDragEnd"]]],
];

describe("layers panel drag and drop", () => {
  it.each(dragCases)("%s", (_name, list, group, target, event, expected) => {
    const { calls } = setup({ listDragState: list ?? NO_LIST_DRAG, groupDragState: group ?? NO_GROUP_DRAG });
    fireEvent[event](target(), { dataTransfer: { setData: vi.fn(), effectAllowed: "", dropEffect: "" } });
    expect(calls).toEqual(expected);
    for (const call of calls) if (call[0] === "onListDrop") expect(listIds(call[3])).toEqual(ORDER);
  });

  it("rows allow a drop; the zones only during a list drag", () => {
    const idle = setup();
    expect(fireEvent.dragOver(row("a"))).toBe(false);
    expect(fireEvent.dragOver(row("m1"))).toBe(false);
    expect(fireEvent.dragOver(header())).toBe(false);
    expect(fireEvent.dragOver(screen.getByTestId("zone-before"))).toBe(true);
    idle.rerender({ listDragState: listDrag(3) });
    expect(fireEvent.dragOver(screen.getByTestId("zone-before"))).toBe(false);
    expect(screen.getByTestId("zone-before").textContent).toBe("← Place before");
    fireEvent.dragLeave(screen.getByTestId("zone-before"));
    expect(screen.getByTestId("zone-before").textContent).toBe("─");
  });

  it("highlights the drop target and the dragged rows", () => {
    const { rerender } = setup({ listDragState: { draggingIndex: 3, hoverIndex: 5 } });
    expect(row("c").className).toContain("opacity-50");
    expect(row("a").className).toContain("border-dashed");
    fireEvent.dragOver(header());
    expect(header().className).toContain("border-dashed");
    rerender({ listDragState: listDrag(0) });
    expect(header().className).toContain("opacity-50");
    rerender({ listDragState: NO_LIST_DRAG, groupDragState: { groupId: "g1", fromId: "m2", hoverId: "m1" } });
    expect(row("m2").className).toContain("opacity-50");
    expect(row("m1").className).toContain("border-dashed");
    fireEvent.dragOver(row("b"));
    expect(row("b").className).toContain("border-destructive");
    rerender({ listDragState: NO_LIST_DRAG, groupDragState: NO_GROUP_DRAG });
    fireEvent.dragLeave(row("b"));
    const marked = "[data-element-row].opacity-50, [data-element-row].border-dashed, [data-testid=group-header].opacity-50, [data-testid=group-header].border-dashed";
    expect(document.querySelector(marked)).toBeNull();
  });

  it("without the membership callbacks those drops do nothing", () => {
    const { calls } = setup({ listDragState: listDrag(3), onAddToGroup: undefined, onRemoveFromGroup: undefined });
    fireEvent.drop(header());
    expect(calls).toEqual([]);
  });

  it("starts a drag with data of its own type", () => {
    setup();
    const setData = vi.fn();
    fireEvent.dragStart(row("c"), { dataTransfer: { setData, effectAllowed: "" } });
    expect(setData).toHaveBeenCalledWith("application/x-brevalon-layer", "c");
    expect(setData).not.toHaveBeenCalledWith("text/plain", expect.anything());
  });
});

describe("layers panel drop zones, both directions", () => {
  // a b [g: m1 m2] c d [h: p1 p2] e, top first
  const ids = ["a", "b", "m1", "m2", "c", "d", "p1", "p2", "e"];
  const member: Record<string, string> = { m1: "g", m2: "g", p1: "h", p2: "h" };
  const doc = {
    elements: ids.map((id, i) => el(id, ids.length - 1 - i, member[id] ? { groupId: member[id] } : {})),
    groups: [
      { id: "g", name: "G", locked: true },
      { id: "h", name: "H", locked: true },
    ],
  };
  const zone = (group: string, which: "before" | "after") =>
    within(document.querySelector<HTMLElement>(`[data-group-id="${group}"]`)!).getByTestId(`zone-${which}`);

  it.each<[string, number, string, "before" | "after", string]>([
    ["a down before g", 0, "g", "before", "b a m1 m2 c d p1 p2 e"],
    ["a down after g", 0, "g", "after", "b m1 m2 a c d p1 p2 e"],
    ["c down before h", 4, "h", "before", "a b m1 m2 d c p1 p2 e"],
    ["c down after h", 4, "h", "after", "a b m1 m2 d p1 p2 c e"],
    ["e up before g", 8, "g", "before", "a b e m1 m2 c d p1 p2"],
    ["e up after g", 8, "g", "after", "a b m1 m2 e c d p1 p2"],
    ["c up before g", 4, "g", "before", "a b c m1 m2 d p1 p2 e"],
    ["b onto the zone just below it", 1, "g", "before", "a b m1 m2 c d p1 p2 e"],
    ["c onto the zone just above it", 4, "g", "after", "a b m1 m2 c d p1 p2 e"],
    ["group g down before h", 2, "h", "before", "a b c d m1 m2 p1 p2 e"],
    ["group g down after h", 2, "h", "after", "a b c d p1 p2 m1 m2 e"],
    ["group h up before g", 6, "g", "before", "a b p1 p2 m1 m2 c d e"],
    ["group h up after g", 6, "g", "after", "a b m1 m2 p1 p2 c d e"],
  ])("%s", (_name, from, group, which, expected) => {
    const { calls } = setup({ ...doc, listDragState: listDrag(from) });
    fireEvent.drop(zone(group, which));
    const drop = calls.find((c) => c[0] === "onListDrop")!;
    const [, dragFrom, to, list] = drop as [string, number, number, OverlayElement[]];
    const next = reorderList(doc, dragFrom, to, list, { reorderElement: () => {}, setMembership: () => {}, batch: (steps) => steps() }) ?? doc;
    expect(sortedLayers(next.elements).map((e) => e.id).join(" ")).toBe(expected);
  });
});

describe("layers panel rows", () => {
  it("lists top first with positions in the whole list, members in their block, members of a missing group as rows", () => {
    setup();
    expect(screen.getAllByTestId("layer-row").map((r) => r.textContent)).toEqual([
      "#3name-lostShape",
      "#4name-cShape",
      "#5name-bShape",
      "#6name-aShape",
    ]);
    expect(screen.getAllByTestId("member-row").map((r) => r.getAttribute("data-element-row"))).toEqual(["m1", "m2"]);
    expect(within(header()).getByText("2")).toBeTruthy();
  });

  it("clicks select, Ctrl adds, the header selects the group and toggles it, row buttons stay out of selection", () => {
    const { calls } = setup();
    fireEvent.click(row("b"), { ctrlKey: true });
    fireEvent.click(row("m1"), { metaKey: true });
    fireEvent.click(row("a"));
    fireEvent.click(header());
    fireEvent.click(within(row("a")).getByRole("button", { name: "hideElement" }));
    fireEvent.click(within(row("a")).getByRole("button", { name: "deleteElement" }));
    fireEvent.click(within(header()).getByRole("button", { name: "hideGroup" }));
    fireEvent.click(within(header()).getByRole("button", { name: "removeGroup" }));
    expect(calls).toEqual([
      ["onSelectElement", "b", true],
      ["onSelectElement", "m1", true],
      ["onSelectElement", "a", false],
      ["onSelectGroup", "g1"],
      ["onSelectElement", null, false],
      ["onToggleExpanded", "g1"],
      ["onToggleElementHidden", "a"],
      ["onDeleteElement", "a"],
      ["onToggleGroupHidden", "g1"],
      ["onUngroup", "g1"],
    ]);
  });

  it("strikes a group's name only when the group is hidden; members when they or the group are", () => {
    const struck = (node: HTMLElement) => node.querySelector(".line-through") !== null;
    const hiddenMembers = elements.map((e) => (e.groupId === "g1" ? { ...e, hidden: true } : e));
    const { rerender } = setup({ elements: hiddenMembers });
    expect(struck(header())).toBe(false);
    expect(struck(row("m1"))).toBe(true);
    rerender({ elements, groups: [{ ...groups[0], hidden: true }] });
    expect(struck(header())).toBe(true);
    expect(struck(row("m1"))).toBe(true);
    expect(row("m1").querySelector(".lucide-eye-off")).not.toBeNull();
    expect(within(header()).getByRole("button", { name: "showGroup" })).toBeTruthy();
    // the member's eye tooltip follows its own flag
    expect(within(row("m1")).getByRole("button", { name: "hideElement" })).toBeTruthy();
  });

  it("collapsed groups list no members; an empty document lists nothing", () => {
    const { rerender } = setup({ expandedGroups: new Set() });
    expect(screen.queryAllByTestId("member-row")).toEqual([]);
    rerender({ elements: [] });
    expect(screen.queryByText("Layer Order (top first)")).toBeNull();
  });

  it("the add menu adds each type, and inserting a group asset also closes it", () => {
    const { calls } = setup({ showAddMenu: true });
    for (const title of ["Text Element", "Image Element", "Shape Element", "Browser Source", "Alert Zone", "Insert Group Asset"]) {
      fireEvent.click(screen.getByRole("menuitem", { name: new RegExp(title) }));
    }
    fireEvent.click(screen.getByRole("button", { name: "addElement" }));
    expect(calls).toEqual([
      ["onAddElement", "text"],
      ["onAddElement", "image"],
      ["onAddElement", "shape"],
      ["onAddElement", "browser"],
      ["onAddElement", "alert"],
      ["onInsertGroupAsset"],
      ["onToggleAddMenu"],
      ["onToggleAddMenu"],
    ]);
  });
});

describe("row button tooltips", () => {
  it("are the page's own and go with their row", async () => {
    const { rerender } = setup();
    const remove = within(row("c")).getByRole("button", { name: "deleteElement" });
    // A native title tooltip is the web view's: it can outlive the row it belongs to.
    expect(remove.hasAttribute("title")).toBe(false);
    fireEvent.mouseEnter(remove);
    const tip = await screen.findByText("deleteElement", { selector: '[data-slot="tooltip-content"]' });
    expect(tip.isConnected).toBe(true);
    rerender({ elements: elements.filter((e) => e.id !== "c") });
    expect(tip.isConnected).toBe(false);
    expect(document.querySelector('[data-slot="tooltip-content"]')).toBeNull();
  });
});
