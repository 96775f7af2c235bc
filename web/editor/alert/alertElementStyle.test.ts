import { describe, expect, it } from "vitest";
import type { OverlayElement } from "../overlayTypes";
import { alertElementStyle } from "./alertElementStyle";

const el = (type: string, extra: Partial<OverlayElement> = {}): OverlayElement => ({ id: "e", type, name: type, x: 10, y: 20, width: 100, height: 50, ...extra });
const plain = { selected: false, fitted: false };

describe("alertElementStyle", () => {
  it.each<[string, OverlayElement, { selected: boolean; fitted: boolean }, Record<string, unknown>]>([
    ["gradient angle 0 draws at 45", el("shape", { useGradient: true, gradientStart: "#000", gradientEnd: "#fff", gradientAngle: 0 }), plain,
      { background: "linear-gradient(45deg, #000, #fff)" }],
    ["gradient with one colour falls back to the fill", el("shape", { useGradient: true, gradientStart: "#000", backgroundColor: "#123" }), plain, { background: "#123" }],
    ["a shape without colours is red", el("shape"), plain, { background: "#ff6b6b" }],
    ["a border colour without width is 0 px wide", el("shape", { borderColor: "#f00", style: "border: 3px dashed blue" }), plain, { border: "0px solid #f00" }],
    ["without a border colour the style text's border stays", el("shape", { style: "border: 3px dashed blue" }), plain, { border: "3px dashed blue" }],
    ["the selection ring replaces the own shadow", el("shape", { shadowColor: "#000", shadowBlur: 4 }), { selected: true, fitted: false }, { boxShadow: "0 0 0 2px #2dd4bf" }],
    ["the own shadow", el("shape", { shadowColor: "#000", shadowBlur: 4 }), plain, { boxShadow: "0px 0px 4px 0px #000" }],
    ["a fitted image has no ring, border or outline", el("image", { src: "x", borderColor: "#f00", style: "border: 1px solid red" }), { selected: true, fitted: true },
      { boxShadow: "none", border: "none", outline: "none", overflow: "hidden" }],
    ["corners fall back to the common radius, then 0", el("shape", { borderRadius: 8, borderRadiusTL: 20 }), plain, { borderRadius: "20px 8px 8px 8px" }],
    ["no radius at all", el("shape"), plain, { borderRadius: "0px 0px 0px 0px" }],
    ["opacity is a percentage", el("shape", { opacity: 40 }), plain, { opacity: 0.4 }],
    ["rotation turns the box", el("shape", { rotation: 15 }), plain, { transform: "rotate(15deg)", left: 10, top: 20, zIndex: 0 }],
    ["text takes the default style, font and size", el("text"), plain, { display: "flex", fontFamily: "Inter, Arial, sans-serif", fontSize: "24px" }],
  ])("%s", (_, element, state, expected) => {
    expect(alertElementStyle(element, state)).toMatchObject(expected);
  });

  it("the style text's colour and text shadow give way to the element's, even when unset", () => {
    const style = alertElementStyle(el("text"), plain);
    expect([style.color, style.textShadow]).toEqual([undefined, undefined]);
    expect(alertElementStyle(el("text", { color: "#0f0" }), plain).color).toBe("#0f0");
  });
});
