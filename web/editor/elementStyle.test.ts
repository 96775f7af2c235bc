import { describe, expect, it } from "vitest";
import { buildElementStyle } from "./elementStyle";
import { createOverlayElement, textStrokeShadow } from "./overlayModel";
import type { OverlayElement } from "./overlayTypes";

const plain = { selected: false, lockedMember: false, fitted: false };
const base = (extra: Partial<OverlayElement>): OverlayElement => ({
  id: "e", type: "shape", name: "e", x: 10, y: 20, width: 100, height: 50, ...extra,
});

describe("buildElementStyle", () => {
  it("places the box, rotates only when turned, stacks by zIndex", () => {
    const s = buildElementStyle(base({ zIndex: 3, rotation: 15 }), plain);
    expect(s).toMatchObject({ position: "absolute", left: 10, top: 20, width: 100, height: 50, zIndex: 3, transform: "rotate(15deg)" });
    const flat = buildElementStyle(base({}), plain);
    expect(flat.zIndex).toBe(0);
    expect(flat).not.toHaveProperty("transform");
  });

  it("geometry wins over a style text that tries to move the box", () => {
    const s = buildElementStyle(base({ style: "position: static; left: 900px; color: red" }), plain);
    expect(s).toMatchObject({ position: "absolute", left: 10, color: "red" });
  });

  it.each<[string, Partial<OverlayElement>, string]>([
    ["gradient with both colours", { useGradient: true, gradientStart: "#a", gradientEnd: "#b" }, "linear-gradient(45deg, #a, #b)"],
    ["gradient at 0 degrees", { useGradient: true, gradientStart: "#a", gradientEnd: "#b", gradientAngle: 0 }, "linear-gradient(0deg, #a, #b)"],
    ["gradient missing its end", { useGradient: true, gradientStart: "#a", backgroundColor: "#c" }, "#c"],
    ["no fill at all", { useGradient: true, gradientStart: "#a" }, "#ff6b6b"],
  ])("shape fill: %s", (_label, extra, background) => {
    expect(buildElementStyle(base(extra), plain).background).toBe(background);
  });

  it.each<[string, Partial<OverlayElement>, string | undefined]>([
    ["browser default", { type: "browser" }, "#000"],
    ["alert default", { type: "alert" }, "transparent"],
    ["image with src and colour", { type: "image", src: "x", backgroundColor: "#123" }, "#123"],
    ["image without src ignores the field", { type: "image", backgroundColor: "#123" }, undefined],
    ["text ignores the field", { type: "text", backgroundColor: "#123", style: "color: red" }, undefined],
  ])("background: %s", (_label, extra, background) => {
    expect(buildElementStyle(base(extra), plain).background).toBe(background);
  });

  it("a border colour replaces the style text's border; without one the style's border stays", () => {
    const replaced = buildElementStyle(base({ style: "border: 3px dotted red; border-top-color: blue", borderColor: "#444", borderWidth: 1 }), plain);
    expect(replaced.border).toBe("1px solid #444");
    expect(replaced).not.toHaveProperty("borderTopColor");
    expect(buildElementStyle(base({ style: "border: 3px dotted red", borderWidth: 5 }), plain).border).toBe("3px dotted red");
    expect(buildElementStyle(base({ type: "text", style: "border: 3px dotted red", borderColor: "#444" }), plain).border).toBe("3px dotted red");
  });

  it.each<[string, Partial<OverlayElement>, typeof plain, string]>([
    ["unselected, no shadow", {}, plain, "none"],
    ["unselected with shadow", { shadowColor: "#000", shadowBlur: 4, shadowOffsetX: 2 }, plain, "2px 0px 4px 0px #000"],
    ["selected", {}, { ...plain, selected: true }, "0 0 0 2px #2dd4bf"],
    ["selected locked member with shadow", { shadowColor: "red", shadowSpread: 1 }, { ...plain, selected: true, lockedMember: true }, "0 0 0 2px #14b8a6, 0px 0px 0px 1px red"],
    ["fitted image selected", { type: "image", src: "x", shadowColor: "red" }, { selected: true, lockedMember: false, fitted: true }, "none"],
  ])("box shadow: %s", (_label, extra, state, shadow) => {
    expect(buildElementStyle(base(extra), state).boxShadow).toBe(shadow);
  });

  it("a fitted image has no border and no outline", () => {
    const s = buildElementStyle(base({ type: "image", src: "x", borderColor: "red", borderWidth: 3 }), { ...plain, fitted: true });
    expect(s).toMatchObject({ border: "none", outline: "none" });
  });

  it.each<[string, Partial<OverlayElement>, string | undefined]>([
    ["one radius", { borderRadius: 8 }, "8px"],
    ["zero radius", { borderRadius: 0 }, undefined],
    ["one corner overrides", { borderRadius: 8, borderRadiusTR: 2 }, "8px 2px 8px 8px"],
    ["corners without a radius", { borderRadiusBL: 5 }, "0px 0px 0px 5px"],
  ])("radii: %s", (_label, extra, radius) => {
    expect(buildElementStyle(base(extra), plain).borderRadius).toBe(radius);
  });

  it("text: font, size, colour, outline, opacity, padding from the element over the default style", () => {
    const text = createOverlayElement("text", 0, { now: () => 1, random: () => 0.5 });
    const s = buildElementStyle(text, plain);
    expect(s).toMatchObject({ fontFamily: "Inter, Arial, sans-serif", fontSize: "24px", opacity: 1, fontWeight: "bold", color: "white", padding: "8px" });
    const outlined = buildElementStyle({ ...text, color: "#f00", textStrokeWidth: 2, padding: 0, opacity: 50, fontSize: 0 }, plain);
    expect(outlined).toMatchObject({ color: "#f00", textShadow: textStrokeShadow(2, "#000"), padding: "0px", opacity: 0.5, fontSize: "24px" });
  });

  it("a text element with an empty style uses the default text style", () => {
    const s = buildElementStyle(base({ type: "text", style: "" }), plain);
    expect(s).toMatchObject({ display: "flex", textAlign: "center", whiteSpace: "normal" });
  });
});
