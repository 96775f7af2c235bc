/** The waveform's and the player's arithmetic: times, bar heights, bar counts and fills. */

/** m:ss with whole minutes (never hours); "0:00" for nothing, 0 or NaN. */
export function formatTime(seconds: number | null | undefined): string {
  if (!seconds || !Number.isFinite(seconds) || seconds < 0) return "0:00";
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** The bar heights of an asset's waveform text; undefined unless it is a JSON array of numbers. */
export function parseWaveformData(text: string | null | undefined): number[] | undefined {
  if (!text) return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  return Array.isArray(value) && value.every((v) => typeof v === "number" && Number.isFinite(v)) ? value : undefined;
}

/** `count` heights by linear interpolation, rounded half up; a list of `count` values stays as it is. */
export function resampleWaveform(values: readonly number[], count: number): number[] {
  const n = values.length;
  if (n === 0) return [];
  if (n === count) return [...values];
  return Array.from({ length: count }, (_, i) => {
    const p = count > 1 ? (i / (count - 1)) * (n - 1) : 0;
    const k = Math.floor(p);
    const f = p - k;
    const v = values[k] + (values[Math.min(k + 1, n - 1)] - values[k]) * f;
    // Interpolation leaves tiny binary errors (28.4999…); halves round up.
    return Math.floor(v + 0.5 + 1e-9);
  });
}

/** The pseudo-random heights (12 ≤ h < 90) an asset without waveform data shows; seeded by its id. */
export function fallbackHeights(assetId: string, count: number): number[] {
  let q = 0;
  for (let i = 0; i < assetId.length; i++) q += assetId.charCodeAt(i);
  return Array.from({ length: count }, () => {
    q = (q * 9301 + 49297) % 233280;
    return 12 + (q / 233280) * 78;
  });
}

export const INITIAL_BAR_COUNT = 48;
export const BAR_GAP = 2;

/** Each bar needs 1 px and the 2 px gap; at least 8 bars. */
export function barCountFor(width: number): number {
  return Math.max(8, Math.floor((width + BAR_GAP) / 3));
}

/** Width changes under 3 px are noise and do not recount the bars. */
export function widthChanged(last: number | null, next: number): boolean {
  return last === null || Math.abs(next - last) >= 3;
}

/**
 * How far the progress has filled the bars: the first `full` bars are filled
 * whole; bar `full` (when there is one) is filled to `partial` (0..1) of its
 * height, so it grows as the progress crosses it.
 */
export function progressFill(progress: number, count: number): { full: number; partial: number } {
  if (count <= 0 || !(progress > 0)) return { full: 0, partial: 0 };
  const at = Math.min(1, progress) * count;
  const full = Math.min(count, Math.floor(at));
  return { full, partial: full < count ? at - full : 0 };
}

/**
 * Where the progress stands on `heights` drawn `width` × `height` px: the played
 * layer shows the first `clip` px (to the end of the last full bar, its glow
 * included), and the bar being crossed shows `partialHeight` px of its height at
 * `partialLeft`.
 */
export function progressGeometry(
  progress: number,
  heights: readonly number[],
  width: number,
  height: number,
): { clip: number; partialLeft: number; partialHeight: number } {
  const { cell, bar } = barLayout(width, heights.length);
  const { full, partial } = progressFill(progress, heights.length);
  const clip = full >= heights.length ? width : Math.max(0, full * (cell + BAR_GAP) - BAR_GAP / 2);
  const partialHeight = partial > 0 ? (heights[full] / 100) * height * partial : 0;
  return { clip, partialLeft: full * (cell + BAR_GAP) + (cell - bar) / 2, partialHeight };
}

/** Cell and visible bar widths for `count` bars in `width` px (cells at least 1 px, bars 1 to 4 px). */
export function barLayout(width: number, count: number): { cell: number; bar: number } {
  const cell = Math.max(1, (width - BAR_GAP * (count - 1)) / count);
  return { cell, bar: Math.min(4, Math.max(1, cell)) };
}

/** The pointer's place across the component, 0..1. */
export function pointerFraction(clientX: number, left: number, width: number): number {
  if (width <= 0) return 0;
  return Math.min(1, Math.max(0, (clientX - left) / width));
}

/** Played fraction of the loaded track; 0 without a learned duration. */
export function progressOf(currentTime: number, duration: number | undefined): number {
  return duration && duration > 0 ? Math.min(1, currentTime / duration) : 0;
}
