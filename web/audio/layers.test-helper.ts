// Stand-ins for what jsdom lacks and the waveform and the bar's time use:
// element sizes, animation frames and element animations.
import { vi } from "vitest";

/** Stubs ResizeObserver and animation frames; `resize(width)` reports a new width to the last observer. */
export function stubLayout() {
  const layout: { resize: (width: number) => void } = { resize: () => undefined };
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(cb: (entries: Array<{ contentRect: { width: number } }>) => void) {
        layout.resize = (width) => cb([{ contentRect: { width } }]);
      }
      observe() {}
      disconnect() {}
    },
  );
  vi.stubGlobal("requestAnimationFrame", (cb: () => void) => {
    cb();
    return 1;
  });
  vi.stubGlobal("cancelAnimationFrame", () => undefined);
  return layout;
}

export interface FakeAnimation {
  el: Element;
  keyframes: Keyframe[];
  options: KeyframeAnimationOptions;
  currentTime: number;
  cancelled: boolean;
  cancel: () => void;
}

/** Gives elements an `animate` that records each animation it starts into the returned list. */
export function fakeAnimate(): FakeAnimation[] {
  const animations: FakeAnimation[] = [];
  Element.prototype.animate = function (this: Element, keyframes: Keyframe[], options: KeyframeAnimationOptions) {
    const a: FakeAnimation = { el: this, keyframes, options, currentTime: 0, cancelled: false, cancel: () => (a.cancelled = true) };
    animations.push(a);
    return a as unknown as Animation;
  } as Element["animate"];
  return animations;
}

/** Takes elements' `animate` away again (jsdom has none). */
export function removeAnimate() {
  delete (Element.prototype as Partial<Element>).animate;
}
