import { describe, expect, it } from "vitest";
import type { OverlayElement } from "./overlayTypes";
import {
  previewBoxStyle,
  previewBrowserLabel,
  previewImageSource,
  previewImageStyle,
  previewOpacity,
  previewShapeFill,
  previewTextStyle,
} from "./previewStyle";

const base = (extra: Partial<OverlayElement> = {}): OverlayElement => ({
  id: "e", type: "shape", name: "e", x: 100, y: 40, width: 400, height: 200, ...extra,
});

describe("preview style builder", () => {
  it("scales position and size but not radii, border or shadow", () => {
    const s = previewBoxStyle(base({ borderRadius: 8, borderRadiusTL: 2, strokeWidth: 3, strokeColor: "red", shadowColor: "#000", shadowBlur: 4 }), 0.25);
    expect(s).toMatchObject({
      left: 25, top: 10, width: 100, height: 50, transform: "rotate(0deg)", zIndex: 0,
      borderRadius: "2px 8px 8px 8px", border: "3px solid red", boxShadow: "0px 0px 4px #000",
    });
  });

  it.each<[unknown, number]>([[undefined, 1], [null, 1], [80, 0.8], [0.8, 0.8], ["50", 0.5], ["abc", 1], [100, 1], [0, 0]])(
    "opacity %j draws at %s",
    (value, expected) => expect(previewOpacity(value)).toBe(expected),
  );

  it.each<[string, Partial<OverlayElement>, boolean]>([
    ["colour and no blur or offset", { shadowColor: "#000", shadowSpread: 5 }, false],
    ["offset without colour", { shadowOffsetX: 3 }, false],
    ["colour with an offset", { shadowColor: "#000", shadowOffsetY: -2 }, true],
  ])("shadow for %s: %s", (_label, extra, shown) => {
    expect("boxShadow" in previewBoxStyle(base(extra), 1)).toBe(shown);
  });

  it.each<[string, Partial<OverlayElement>, string | undefined]>([
    ["gradient", { useGradient: true, gradientStart: "#a", gradientEnd: "#b" }, "linear-gradient(45deg, #a, #b)"],
    ["gradient at 0", { useGradient: true, gradientStart: "#a", gradientEnd: "#b", gradientAngle: 0 }, "linear-gradient(0deg, #a, #b)"],
    ["no end colour", { useGradient: true, gradientStart: "#a", backgroundColor: "#c" }, "#c"],
    ["fill colour last", { fillColor: "#d" }, "#d"],
    ["nothing", {}, undefined],
  ])("shape fill: %s", (_label, extra, fill) => {
    expect(previewShapeFill(base(extra))).toBe(fill);
  });

  it.each<[string, Partial<OverlayElement>, object]>([
    ["defaults", {}, { color: "#ffffff", justifyContent: "center", fontWeight: "normal", textShadow: "none", fontSize: 12, padding: 4 }],
    ["style text-align right", { style: "text-align: right; color: red" }, { justifyContent: "flex-end", color: "red" }],
    ["fields before style", { textAlign: "left", fontWeight: 700, style: "text-align: right; font-weight: 300; text-shadow: 1px 1px #000" }, { justifyContent: "flex-start", fontWeight: 700, textShadow: "1px 1px #000" }],
  ])("text: %s", (_label, extra, expected) => {
    expect(previewTextStyle(base({ type: "text", ...extra }), 0.5)).toMatchObject(expected);
  });

  it("places the uncropped picture around the cropped box", () => {
    expect(previewImageStyle(base({ cropTop: 10, cropLeft: 20, cropRight: 30 }), 0.5)).toMatchObject({
      top: -5, left: -10, width: 225, height: 105,
    });
  });

  it.each<[string, Partial<OverlayElement>, string | undefined]>([
    ["asset id first", { imageFileId: "f1", imageUrl: "https://x/a.png", src: "/api/assets/s/file" }, "asset:f1"],
    ["image URL next", { imageUrl: "https://x/a.png", src: "/api/assets/s/file" }, "https://x/a.png"],
    ["an editor asset path", { src: "/api/assets/s%201/file" }, "asset:s 1"],
    ["an editor web address", { src: "https://cdn/p.png" }, "https://cdn/p.png"],
    ["nothing", {}, undefined],
  ])("picture source: %s", (_label, extra, expected) => {
    expect(previewImageSource(base({ type: "image", ...extra }), (id) => `asset:${id}`)).toBe(expected);
  });

  it("browser label and border fall back to the editors' fields", () => {
    expect(previewBrowserLabel(base({ type: "browser", url: "https://a" , browserUrl: "https://b" }))).toBe("https://a");
    expect(previewBrowserLabel(base({ type: "browser", browserUrl: "https://b" }))).toBe("https://b");
    expect(previewBrowserLabel(base({ type: "browser" }))).toBe("Browser source");
    expect(previewBoxStyle(base({ borderWidth: 2, borderColor: "#444" }), 1).border).toBe("2px solid #444");
    expect(previewBoxStyle(base({ borderWidth: 2 }), 1).border).toBe("0px solid transparent");
  });

  it.each<[string, string | undefined]>([["browser", "#000"], ["alert", "#e"], ["image", undefined], ["text", undefined]])(
    "%s box background",
    (type, bg) => expect(previewBoxStyle(base({ type, fillColor: "#e" }), 1).background).toBe(bg),
  );
});
