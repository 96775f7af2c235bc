/**
 * How a waveform shows its progress: the played layer is a window slid over the
 * waveform (its box one way, its canvas the other), and the bar being crossed is
 * one element scaled up from its middle. All three are transforms, so a playing
 * track can move them as animations the compositor runs by itself; the page's
 * main thread only starts them again when the track jumps, pauses or resumes.
 */
import { barLayout, BAR_GAP, progressFill, progressGeometry } from "./waveformMath";

/** A played fraction (0..1) and how much it grows per second of play (0 while paused). */
export interface ProgressSample {
  at: number;
  perSecond: number;
}

export interface ProgressTransforms {
  box: string;
  canvas: string;
  partial: string;
}

const slide = (clip: number, width: number) => ({
  box: `translateX(${clip - width}px)`,
  canvas: `translateX(${width - clip}px)`,
});
const grow = (left: number, scale: number) => `translateX(${left}px) scaleY(${scale})`;

/** The three transforms that show `fraction` on `heights` drawn `width` × `height` px. */
export function progressTransforms(fraction: number, heights: readonly number[], width: number, height: number): ProgressTransforms {
  const { clip, partialLeft, partialHeight } = progressGeometry(fraction, heights, width, height);
  return { ...slide(clip, width), partial: grow(partialLeft, height > 0 ? partialHeight / height : 0) };
}

export interface ProgressMotion {
  /** The fraction the keyframes start at: the start of the bar being crossed. */
  from: number;
  box: Keyframe[];
  canvas: Keyframe[];
  partial: Keyframe[];
}

/** How often the bar being crossed grows, as the sampling did (s). */
export const GROWTH_STEP_S = 0.1;

/** The steps a bar grows in while it is crossed, for a track whose fraction grows by `perSecond`. */
export function growthSteps(count: number, perSecond: number): number {
  const seconds = 1 / (count * perSecond);
  return Number.isFinite(seconds) ? Math.max(1, Math.round(seconds / GROWTH_STEP_S)) : 1;
}

/**
 * Keyframes from the start of bar `first` to the end of the track, at an even
 * pace: the played window steps on by one bar at each bar's end, and each bar
 * grows from nothing towards its height in `steps` steps while it is crossed.
 * Everything moves in steps, so a web view that runs the animations itself
 * updates them only when they change. Undefined when no bar is left.
 */
export function progressMotion(first: number, heights: readonly number[], width: number, steps = 1): ProgressMotion | undefined {
  const count = heights.length;
  const left = count - first;
  if (first < 0 || left <= 0) return undefined;
  const { cell, bar } = barLayout(width, count);
  const step = cell + BAR_GAP;
  // Window edges past the ends show nothing more than the exact ones would.
  const start = slide(first * step - BAR_GAP / 2, width);
  const end = slide(count * step - BAR_GAP / 2, width);
  const easing = `steps(${left}, end)`;
  const partial: Keyframe[] = [];
  let x = 0;
  for (let k = first; k < count; k++) {
    x = k * step + (cell - bar) / 2;
    partial.push(
      { offset: (k - first) / left, transform: grow(x, 0), easing: `steps(${steps}, end)` },
      { offset: (k + 1 - first) / left, transform: grow(x, heights[k] / 100) },
    );
  }
  // At the very end every bar is played and none is being crossed.
  partial.push({ offset: 1, transform: grow(x, 0) });
  return {
    from: first / count,
    box: [{ transform: start.box, easing }, { transform: end.box }],
    canvas: [{ transform: start.canvas, easing }, { transform: end.canvas }],
    partial,
  };
}

/** The bar being crossed at `fraction`. */
export function barAt(fraction: number, count: number): number {
  return progressFill(fraction, count).full;
}

/**
 * Whether a running motion that started at `from` and has run `elapsed` seconds
 * still shows `sample` closely enough: within 1.5 px, or the 200 ms a sample can
 * be behind the moment it is compared at.
 */
export function motionFits(from: number, elapsed: number, sample: ProgressSample, width: number): boolean {
  const shown = from + elapsed * sample.perSecond;
  return Math.abs(shown - sample.at) <= Math.max(1.5 / Math.max(width, 1), 0.2 * sample.perSecond);
}
