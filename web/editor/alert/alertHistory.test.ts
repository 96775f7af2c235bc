import { describe, expect, it } from "vitest";
import type { OverlayElement } from "../overlayTypes";
import { canRedo, canUndo, EMPTY_HISTORY, initHistory, recordSnapshot, stepHistory, type History, type Layout } from "./alertHistory";

const layout = (n: number): Layout => ({
  elements: [{ id: `e${n}`, type: "shape", name: "Shape", x: n, y: 0, width: 10, height: 10 } as OverlayElement],
  groups: [],
});
const xs = (h: History) => h.snapshots.map((s) => s.elements[0].x);
const recordAll = (h: History, from: number, to: number) => {
  for (let n = from; n <= to; n++) h = recordSnapshot(h, layout(n));
  return h;
};

describe("snapshot history", () => {
  it("the first change of an empty history cannot be undone", () => {
    const h = recordSnapshot(EMPTY_HISTORY, layout(1));
    expect([h.index, canUndo(h), canRedo(h)]).toEqual([0, false, false]);
    expect(stepHistory(h, -1)).toBeNull();
  });

  it("51 changes keep the last 50; undo stops at the oldest kept", () => {
    let h = recordAll(EMPTY_HISTORY, 1, 51);
    expect(h.snapshots).toHaveLength(50);
    expect([xs(h)[0], h.index]).toEqual([2, 49]);
    let steps = 0;
    for (let s = stepHistory(h, -1); s; s = stepHistory(h, -1)) {
      h = s.history;
      steps += 1;
    }
    expect([steps, h.index]).toEqual([49, 0]);
  });

  it("a change after undo drops the redo snapshots", () => {
    let h = recordAll(initHistory(layout(0)), 1, 3);
    h = stepHistory(stepHistory(h, -1)!.history, -1)!.history;
    expect([h.index, canRedo(h)]).toEqual([1, true]);
    h = recordSnapshot(h, layout(9));
    expect(xs(h)).toEqual([0, 1, 9]);
    expect([h.index, canRedo(h), stepHistory(h, 1)]).toEqual([2, false, null]);
  });

  it("snapshots and restored layouts are copies", () => {
    const live = layout(1);
    let h = recordSnapshot(initHistory(layout(0)), live);
    live.elements[0].x = 99;
    expect(xs(h)).toEqual([0, 1]);
    const back = stepHistory(h, -1)!;
    back.layout.elements[0].x = 42;
    h = back.history;
    expect(stepHistory(stepHistory(h, 1)!.history, -1)!.layout.elements[0].x).toBe(0);
  });
});
