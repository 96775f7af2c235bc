import { useLayoutEffect, useRef } from "react";
import { barAt, growthSteps, motionFits, progressMotion, progressTransforms, type ProgressSample } from "./progressMotion";

/**
 * A played fraction that changes often (the playing track's position): the
 * waveform follows it by moving its layers itself, without being drawn again.
 */
export interface ProgressFeed {
  get: () => ProgressSample;
  subscribe: (onChange: () => void) => () => void;
}

const canAnimate = () => typeof Element !== "undefined" && typeof Element.prototype.animate === "function";

/**
 * Shows `progress` on the played layer's box and canvas and the bar being
 * crossed (the refs it returns) of `heights` drawn `width` × `height` px. A
 * fixed fraction is written once; a feed is followed: while it plays, the layers
 * run animations at its pace, started again only when the feed leaves them
 * (a seek, a pause, a stall), so the position's updates cost no frame.
 */
export function useProgressLayers(
  progress: number | ProgressFeed,
  heights: readonly number[],
  width: number,
  height: number,
) {
  const boxRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const partialRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const box = boxRef.current;
    const canvas = canvasRef.current;
    const partial = partialRef.current;
    if (!box || !canvas || !partial) return;
    let running: { from: number; perSecond: number; animations: Animation[] } | null = null;
    let placed = "";

    const stop = () => {
      running?.animations.forEach((a) => a.cancel());
      running = null;
    };
    const place = (at: number) => {
      const t = progressTransforms(at, heights, width, height);
      const key = `${t.box} ${t.partial}`;
      if (running === null && key === placed) return;
      stop();
      placed = key;
      box.style.transform = t.box;
      canvas.style.transform = t.canvas;
      partial.style.transform = t.partial;
    };
    const run = (sample: ProgressSample) => {
      const count = heights.length;
      const motion = progressMotion(barAt(sample.at, count), heights, width, growthSteps(count, sample.perSecond));
      if (!motion) return place(sample.at);
      stop();
      placed = "";
      const duration = ((1 - motion.from) / sample.perSecond) * 1000;
      const elapsed = ((sample.at - motion.from) / sample.perSecond) * 1000;
      const animations = [box.animate(motion.box, { duration, fill: "forwards" }), canvas.animate(motion.canvas, { duration, fill: "forwards" }), partial.animate(motion.partial, { duration, fill: "forwards" })];
      for (const a of animations) a.currentTime = elapsed;
      running = { from: motion.from, perSecond: sample.perSecond, animations };
    };
    const show = (sample: ProgressSample) => {
      if (!(sample.perSecond > 0) || !canAnimate()) return place(sample.at);
      if (running && running.perSecond === sample.perSecond) {
        const elapsed = Number(running.animations[0].currentTime ?? Number.NaN) / 1000;
        if (motionFits(running.from, elapsed, sample, width)) return;
      }
      run(sample);
    };

    if (typeof progress === "number") {
      place(progress);
      return;
    }
    let last = progress.get();
    show(last);
    // A feed may announce other changes; a sample is compared with the running
    // motion only when it is new (an unchanged one may be stale by now).
    const unsubscribe = progress.subscribe(() => {
      const sample = progress.get();
      if (sample.at === last.at && sample.perSecond === last.perSecond) return;
      last = sample;
      show(sample);
    });
    return () => {
      unsubscribe();
      stop();
    };
  }, [progress, heights, width, height]);
  return { boxRef, canvasRef, partialRef };
}
