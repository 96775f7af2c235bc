import { describe, expect, it } from "vitest";
import {
  createOverlayElement,
  defaultTextStyle,
  isElementVisible,
  isLockedGroupMember,
  parseStyleText,
  readOverlayData,
  sortByZIndex,
  textStrokeShadow,
} from "./overlayModel";
import type { ElementType, OverlayElement } from "./overlayTypes";

const fixed = { now: () => 1700000000000, random: () => 0.123456789 };

describe("createOverlayElement", () => {
  it("steps position, stacking and name with the element count", () => {
    const first = createOverlayElement("text", 0, fixed);
    expect(first).toMatchObject({ x: 50, y: 50, zIndex: 0, name: "Text 1", rotation: 0, opacity: 100 });
    const fourth = createOverlayElement("browser", 3, fixed);
    expect(fourth).toMatchObject({ x: 110, y: 110, zIndex: 3, name: "Browser 4" });
  });

  it("builds the id from the clock and five base-36 characters of the random source", () => {
    const id = createOverlayElement("shape", 0, fixed).id;
    expect(id).toBe(`element-1700000000000-${(0.123456789).toString(36).substring(2, 7)}`);
    expect(id).toMatch(/^element-1700000000000-[0-9a-z]{5}$/);
  });

  it.each<[ElementType, Partial<OverlayElement>, string[]]>([
    [
      "text",
      { width: 300, height: 120, content: "New Text Element", fontFamily: "Inter, Arial, sans-serif", fontSize: 24, style: defaultTextStyle, useGradient: false },
      ["src", "backgroundColor", "borderColor", "objectFit"],
    ],
    ["image", { width: 150, height: 150, src: "", lockRatio: true, content: "", style: "", useGradient: false }, ["objectFit", "fontSize", "backgroundColor"]],
    [
      "shape",
      { width: 150, height: 150, backgroundColor: "#ff6b6b", useGradient: true, gradientStart: "#ff6b6b", gradientEnd: "#4ecdc4", gradientAngle: 45, borderRadius: 8, content: "", style: "" },
      ["src", "borderColor", "fontSize"],
    ],
    [
      "browser",
      { width: 400, height: 300, backgroundColor: "#000", borderRadius: 4, borderWidth: 1, borderColor: "#444", content: "", style: "", useGradient: false },
      ["src", "fontSize", "alertTemplateId"],
    ],
    [
      "alert",
      {
        width: 320,
        height: 120,
        alertTemplateId: "",
        style: "display: flex; align-items: center; justify-content: center; font-weight: bold;",
        backgroundColor: "rgba(239, 68, 68, 0.1)",
        color: "#ef4444",
        borderRadius: 4,
        borderWidth: 2,
        borderColor: "#ef4444",
        useGradient: false,
      },
      ["src", "fontSize", "browserUrl"],
    ],
  ])("gives a %s element its own defaults and nothing else", (type, expected, absent) => {
    const el = createOverlayElement(type, 0, fixed);
    expect(el).toMatchObject({ type, ...expected });
    for (const field of absent) expect(el).not.toHaveProperty(field);
    expect(Object.values(el)).not.toContain(null);
    expect(Object.values(el)).not.toContain(undefined);
  });

  it("gives a browser source a secure placeholder address", () => {
    expect(createOverlayElement("browser", 0, fixed).browserUrl).toMatch(/^https:\/\/example\.com\/?$/);
  });
});

describe("parseStyleText", () => {
  it.each<[unknown, Record<string, string>]>([
    [undefined, {}],
    ["", {}],
    // stored documents come from outside: a style that is not text is no style
    [{ color: "red" }, {}],
    [42, {}],
    ["; :nothing; color: red ; font-size:12px; broken", { color: "red", fontSize: "12px" }],
    ["text-shadow: 1px 1px red; -webkit-text-stroke: 1px", { textShadow: "1px 1px red", WebkitTextStroke: "1px" }],
    ["color: red; color: blue", { color: "blue" }],
    ["background: url(data:image/png;base64,xx)", { background: "url(data:image/png" }],
    ["width: ", {}],
  ])("%j", (text, expected) => {
    expect(parseStyleText(text as string)).toEqual(expected);
  });
});

describe("textStrokeShadow", () => {
  it.each([0, -1, undefined])("draws no outline for width %s", (w) => {
    expect(textStrokeShadow(w, "#000")).toBe("");
  });

  it("draws 16 offsets around the circle in shortest decimal form", () => {
    const parts = textStrokeShadow(2, "#000").split(", ");
    expect(parts).toHaveLength(16);
    expect(parts.slice(0, 2)).toEqual(["2px 0px 0 #000", "1.85px 0.77px 0 #000"]);
    expect(parts[4]).toBe("0px 2px 0 #000");
    expect(parts[8]).toBe("-2px 0px 0 #000");
    expect(parts.join()).not.toContain("-0px");
  });
});

describe("stacking and membership", () => {
  const el = (id: string, zIndex?: number, extra: Partial<OverlayElement> = {}): OverlayElement => ({
    id, type: "shape", name: id, x: 0, y: 0, width: 1, height: 1, ...(zIndex === undefined ? {} : { zIndex }), ...extra,
  });

  it("orders by zIndex, absent as 0, ties in list order", () => {
    const order = sortByZIndex([el("a", 2), el("b"), el("c", -1), el("d", 0), el("e", 2)]).map((e) => e.id);
    expect(order).toEqual(["c", "b", "d", "a", "e"]);
  });

  it.each<[Partial<OverlayElement>, boolean, boolean]>([
    [{}, true, false],
    [{ hidden: true }, false, false],
    [{ groupId: "hid" }, false, false],
    [{ groupId: "lock" }, true, true],
    [{ groupId: "gone" }, true, false],
  ])("element %j: visible %s, locked member %s", (extra, visible, locked) => {
    const groups = [
      { id: "hid", name: "H", hidden: true },
      { id: "lock", name: "L", locked: true },
    ];
    expect(isElementVisible(el("x", 0, extra), groups)).toBe(visible);
    expect(isLockedGroupMember(el("x", 0, extra), groups)).toBe(locked);
  });
});

describe("readOverlayData", () => {
  it("fills missing lists and gives unstyled text the default style", () => {
    expect(readOverlayData(undefined)).toEqual({ elements: [], groups: [] });
    const doc = readOverlayData({
      elements: [
        { id: "a", type: "text", name: "a", x: 0, y: 0, width: 1, height: 1 },
        { id: "b", type: "text", name: "b", x: 0, y: 0, width: 1, height: 1, style: "" },
        { id: "c", type: "text", name: "c", x: 0, y: 0, width: 1, height: 1, style: "color: red;" },
        { id: "d", type: "shape", name: "d", x: 0, y: 0, width: 1, height: 1 },
      ],
    });
    expect(doc.elements.map((e) => e.style)).toEqual([defaultTextStyle, defaultTextStyle, "color: red;", undefined]);
    expect(doc.groups).toEqual([]);
  });
});
