import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ElementGroup, OverlayElement } from "../overlayTypes";
import type { PropertiesPanelProps } from "../panelTypes";
import { PropertiesPanel } from "./PropertiesPanel";

const alertsApi = vi.hoisted(() => ({
  getAlertTemplates: vi.fn(async () => ({ data: { alertTemplates: [{ id: "t1", name: "Follow pop", eventType: "follow" }] } })),
}));
vi.mock("../../api/endpoints", () => ({ alertsApi }));

const base = { x: 100, y: 50, width: 300, height: 120, zIndex: 0 };
const text: OverlayElement = { id: "e1", type: "text", name: "Title", ...base, content: "Hi", fontSize: 24 };
const image: OverlayElement = { id: "e1", type: "image", name: "Logo", ...base, src: "", lockRatio: true };
const shape: OverlayElement = { id: "e1", type: "shape", name: "Box", ...base, useGradient: true, borderRadius: 8 };
const solid: OverlayElement = { ...shape, useGradient: false };
const browser: OverlayElement = { id: "e1", type: "browser", name: "Web", ...base, borderColor: "#444" };
const alert: OverlayElement = { id: "e1", type: "alert", name: "Zone", ...base, alertTemplateId: "t1" };

function show(element: OverlayElement, over: Partial<PropertiesPanelProps> = {}) {
  const onUpdateElement = vi.fn();
  const props: PropertiesPanelProps = {
    elements: [element],
    groups: [],
    selectedElement: element.id,
    selectedElements: [],
    selectedGroup: null,
    assetsData: { data: { assets: [{ id: "a7", originalName: "a-rather-long-picture-name.png" }] } },
    uploadMutation: { isPending: false },
    fileInputRef: { current: null },
    onUpdateElement,
    onGroupSelected: vi.fn(),
    onUngroup: vi.fn(),
    onToggleLock: vi.fn(),
    onRenameGroup: vi.fn(),
    onFileChange: vi.fn(),
    ...over,
  };
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <PropertiesPanel {...props} />
    </QueryClientProvider>,
  );
  return { onUpdateElement, props };
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
/** Types into the field and leaves it, which commits a number. */
const type = (label: string, value: string) => () => {
  fireEvent.change(field(label), { target: { value } });
  fireEvent.blur(field(label));
};
const press = (label: string, button: "decrease" | "increase", shiftKey = false) => () => {
  const row = field(label).parentElement!;
  fireEvent.click(within(row).getByRole("button", { name: button }), { shiftKey });
};
const swatch = (label: string, value: string) => () => {
  const box = field(label).parentElement!;
  fireEvent.change(box.querySelector('input[type="color"]')!, { target: { value } });
};
const click = (name: string) => () => fireEvent.click(screen.getByRole("button", { name }));

type Case = [string, OverlayElement, () => void, Partial<OverlayElement>];

const cases: Case[] = [
  ["name, at every keystroke", text, type("Element Name", "Titl"), { name: "Titl" }],
  ["X steps ten with Shift", text, press("X", "increase", true), { x: 110 }],
  ["Y takes negative values", text, type("Y", "-40"), { y: -40 }],
  ["Width keeps the whole part", text, type("Width", "12.7"), { width: 12 }],
  ["Width stays at least 1", text, type("Width", "0"), { width: 1 }],
  ["Height steps down", text, press("Height", "decrease"), { height: 119 }],
  ["text content", text, () => fireEvent.change(screen.getByLabelText("Text Content"), { target: { value: "Hello" } }), { content: "Hello" }],
  ["font family", text, () => fireEvent.change(screen.getByLabelText("Font Family"), { target: { value: "Georgia, serif" } }), { fontFamily: "Georgia, serif" }],
  ["font size holds at 200", text, type("Font Size (px)", "500"), { fontSize: 200 }],
  ["font size holds at 8", text, type("Font Size (px)", "3"), { fontSize: 8 }],
  ["text colour stored as typed", text, type("Text Color", "not-a-colour"), { color: "not-a-colour" }],
  ["outline colour from the swatch", text, swatch("Text Outline (Stroke)", "#ff0000"), { textStrokeColor: "#ff0000" }],
  ["outline width from 0", text, () => fireEvent.click(within(field("Text Outline (Stroke)").parentElement!.parentElement!).getByRole("button", { name: "increase" })), { textStrokeWidth: 1 }],
  ["image source", image, type("Image Source URL", "https://x.test/a.png"), { src: "https://x.test/a.png" }],
  ["fit: stretch", image, click("Stretch"), { objectFit: "fill" }],
  ["lock aspect ratio off", image, () => fireEvent.click(screen.getByRole("switch")), { lockRatio: false }],
  ["an existing asset", image, click("a-rather-long-picture-name.png"), { src: "/api/assets/a7/file" }],
  ["crop stays at least 0", { ...image, cropTop: 5 }, type("Top", "-5"), { cropTop: 0 }],
  ["fill: solid", shape, click("Solid"), { useGradient: false }],
  ["gradient angle holds at 360", shape, type("Gradient Angle (deg)", "400"), { gradientAngle: 360 }],
  ["gradient end colour", shape, type("End Color", "#00ff00"), { gradientEnd: "#00ff00" }],
  ["solid background colour", solid, type("Background Color", "#123456"), { backgroundColor: "#123456" }],
  ["border width stays at least 0", shape, press("Border Width (px)", "decrease"), { borderWidth: 0 }],
  ["one corner radius", shape, type("Top Left", "20"), { borderRadiusTL: 20 }],
  ["a first shadow colour", browser, swatch("Shadow Color", "#00ff00"), { shadowColor: "#00ff00" }],
  ["shadow blur stays at least 0", { ...browser, shadowBlur: 4 }, type("Blur (px)", "-3"), { shadowBlur: 0 }],
  ["browser address", browser, type("Browser URL", "https://example.org/"), { browserUrl: "https://example.org/" }],
  ["rotation", browser, type("Rotation (°)", "-45"), { rotation: -45 }],
  ["the empty alert choice removes the field", alert, () => fireEvent.change(screen.getByLabelText("Alert Template"), { target: { value: "" } }), { alertTemplateId: undefined }],
];

describe("properties panel controls", () => {
  it.each(cases)("%s", async (_name, element, act_, changes) => {
    const { onUpdateElement } = show(element);
    await screen.findByText("Properties");
    act_();
    expect(onUpdateElement.mock.calls).toEqual([["e1", changes]]);
    expect(Object.keys(onUpdateElement.mock.calls[0][1])).toEqual(Object.keys(changes));
  });

  it.each<[string, OverlayElement, string]>([
    ["Keep Ratio on a picture without a fit", image, "Keep Ratio"],
    ["Gradient on a gradient shape", shape, "Gradient"],
    ["Solid on a solid shape", solid, "Solid"],
  ])("pressing the active choice reports nothing: %s", async (_name, element, label) => {
    const { onUpdateElement } = show(element);
    await screen.findByText("Properties");
    fireEvent.click(screen.getByRole("button", { name: label }));
    expect(onUpdateElement).not.toHaveBeenCalled();
  });

  it("the opacity slider reports every step and shows 100 when absent", () => {
    const { onUpdateElement } = show(text);
    expect(screen.getByText("Opacity (100%)")).toBeTruthy();
    const thumb = screen.getByRole("slider", { hidden: true });
    act(() => thumb.focus());
    fireEvent.keyDown(thumb, { key: "ArrowLeft" });
    fireEvent.keyDown(thumb, { key: "ArrowLeft" });
    expect(onUpdateElement.mock.calls.map((c) => c[1])).toEqual([{ opacity: 99 }, { opacity: 99 }]);
  });
});

describe("properties panel shows", () => {
  it("0 in every corner field when only borderRadius is set", () => {
    show(shape);
    expect(["Top Left", "Top Right", "Bottom Left", "Bottom Right"].map((l) => field(l).value)).toEqual(["0", "0", "0", "0"]);
  });

  it("a black swatch beside a short hex colour, and #000000 for a missing shadow colour", () => {
    show({ ...solid, backgroundColor: "#ff6b6b", borderColor: "#444" });
    const swatchOf = (label: string) => field(label).parentElement!.querySelector<HTMLInputElement>('input[type="color"]')!.value;
    expect([field("Border Color").value, swatchOf("Border Color")]).toEqual(["#444", "#000000"]);
    expect([field("Background Color").value, swatchOf("Background Color")]).toEqual(["#ff6b6b", "#ff6b6b"]);
    expect([field("Shadow Color").value, swatchOf("Shadow Color")]).toEqual(["#000000", "#000000"]);
  });

  it("the sections of each type", () => {
    const sections = (el: OverlayElement) => {
      show(el);
      const found = ["Border Radius (px)", "Box Shadow", "Crop (px)", "Fill Type", "Font Family", "Alert Template", "Browser URL"].filter(
        (t) => screen.queryByText(t) !== null,
      );
      document.body.innerHTML = "";
      return found;
    };
    expect(sections(text)).toEqual(["Font Family"]);
    expect(sections(image)).toEqual(["Border Radius (px)", "Box Shadow", "Crop (px)"]);
    expect(sections(shape)).toEqual(["Border Radius (px)", "Box Shadow", "Fill Type"]);
    expect(sections(browser)).toEqual(["Border Radius (px)", "Box Shadow", "Browser URL"]);
    expect(sections(alert)).toEqual(["Border Radius (px)", "Alert Template"]);
  });

  it("the user's alert templates by name and event", async () => {
    show(alert);
    const select = screen.getByLabelText("Alert Template") as HTMLSelectElement;
    await within(select).findByText("Follow pop (follow)");
    expect(select.value).toBe("t1");
    expect(select.options[0].textContent).toBe("Select an alert template...");
  });

  it("the upload control only with its callbacks; its pending state", () => {
    show(image, { uploadMutation: { isPending: true } });
    expect(screen.getByText("Uploading...")).toBeTruthy();
    document.body.innerHTML = "";
    show(image, { onFileChange: undefined, assetsData: undefined });
    expect(screen.queryByText("Upload New Image")).toBeNull();
    expect(screen.queryByText("Or select existing asset")).toBeNull();
  });

  it("the tip with one element added with Ctrl, the grouping box from two", () => {
    const other = { ...text, id: "e2" };
    show(text, { elements: [text, other], selectedElements: ["e2"] });
    expect(screen.getByText("Tip: Ctrl+Click elements to select multiple for grouping")).toBeTruthy();
    document.body.innerHTML = "";
    const { props } = show(text, { elements: [text, other], selectedElements: ["e1", "e2"] });
    expect(screen.getByText("2 elements selected")).toBeTruthy();
    click("Group Selected")();
    expect(props.onGroupSelected).toHaveBeenCalledOnce();
    document.body.innerHTML = "";
    show(text, { elements: [text, other], selectedElements: ["e1", "e2"], onGroupSelected: undefined });
    expect(screen.queryByRole("button", { name: "Group Selected" })).toBeNull();
  });
});

describe("properties panel with groups", () => {
  const groups: ElementGroup[] = [{ id: "g1", name: "Logo group", locked: true }];
  const members = [{ ...text, groupId: "g1" }, { ...image, id: "e2", name: "", groupId: "g1" }, { ...shape, id: "e3" }];

  it("Remove Group in an element's group box dissolves the whole group; the lock button flips it", () => {
    const { props } = show(members[0], { elements: members, groups });
    click("Remove Group")();
    fireEvent.click(screen.getByRole("button", { name: "groupLockedTip" }));
    expect(props.onUngroup).toHaveBeenCalledWith("g1");
    expect(props.onToggleLock).toHaveBeenCalledWith("g1");
  });

  it("a selected group comes first: name, lock, ungroup and its members", () => {
    const { props } = show(members[0], { elements: members, groups, selectedGroup: "g1" });
    expect(screen.queryByLabelText("Element Name")).toBeNull();
    fireEvent.change(screen.getByLabelText("Group Name"), { target: { value: "Logo" } });
    click("Unlock Group")();
    click("Ungroup")();
    expect(props.onRenameGroup).toHaveBeenCalledWith("g1", "Logo");
    expect(props.onToggleLock).toHaveBeenCalledWith("g1");
    expect(props.onUngroup).toHaveBeenCalledWith("g1");
    expect(screen.getByText("Elements in Group (2)")).toBeTruthy();
    expect(screen.getByText("Locked: Elements move together.")).toBeTruthy();
    // a member without a name is listed by its type
    expect(screen.getAllByText("image")).toHaveLength(2);
  });

  it("a group or element that is not there shows an empty body or the hint", () => {
    show(text, { selectedGroup: "gone" });
    expect(screen.queryByText("Select an element to edit its properties")).toBeNull();
    expect(screen.queryByLabelText("Element Name")).toBeNull();
    document.body.innerHTML = "";
    show(text, { selectedElement: "gone" });
    expect(screen.getByText("Select an element to edit its properties")).toBeTruthy();
  });
});
