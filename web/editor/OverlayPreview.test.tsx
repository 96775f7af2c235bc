import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { OverlayPreview } from "./OverlayPreview";
import type { OverlayElement } from "./overlayTypes";

afterEach(cleanup);

const el = (id: string, extra: Partial<OverlayElement> = {}): OverlayElement => ({
  id, type: "shape", name: id, x: 100, y: 40, width: 400, height: 200, ...extra,
});

describe("OverlayPreview", () => {
  it("draws every element, hidden ones too, in zIndex order at the 300 px start width", () => {
    render(<OverlayPreview data={{ elements: [el("b", { zIndex: 2, hidden: true }), el("a", { zIndex: 1, type: "text", content: "Hi" })], groups: [] }} />);
    const inner = screen.getByTestId("overlay-preview").firstElementChild as HTMLElement;
    expect(inner.style.width).toBe("300px");
    expect(inner.style.height).toBe(`${1080 * (300 / 1920)}px`);
    const boxes = [...inner.children] as HTMLElement[];
    expect(boxes).toHaveLength(2);
    expect(boxes[0].textContent).toBe("Hi");
    expect(boxes[1].style.zIndex).toBe("2");
  });

  it.each<[Partial<OverlayElement>, string]>([
    [{ type: "image" }, "No image"],
    [{ type: "browser", browserUrl: "https://x.test/" }, "https://x.test/"],
    [{ type: "browser" }, "Browser source"],
  ])("shows placeholders and the editors' fields: %j", (extra, text) => {
    render(<OverlayPreview data={{ elements: [el("e", extra)], groups: [] }} />);
    screen.getByText(text);
  });

  it("an empty document shows the black box alone", () => {
    render(<OverlayPreview data={{ elements: [], groups: [] }} />);
    const outer = screen.getByTestId("overlay-preview");
    expect(outer.style.background).toBe("rgb(0, 0, 0)");
    expect(outer.firstElementChild!.children).toHaveLength(0);
  });
});
