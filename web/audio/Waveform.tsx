import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { mergeClasses } from "../components/ui/mergeClasses";
import {
  barCountFor,
  barLayout,
  BAR_GAP,
  fallbackHeights,
  formatTime,
  INITIAL_BAR_COUNT,
  pointerFraction,
  resampleWaveform,
  widthChanged,
} from "./waveformMath";
import { useProgressLayers, type ProgressFeed } from "./useProgressLayers";

export type { ProgressFeed };

export interface WaveformProps {
  assetId: string;
  waveformData?: number[];
  /** A fixed fraction (0..1), or a feed to follow. */
  progress: number | ProgressFeed;
  isPlaying: boolean;
  onSeek: (fraction: number) => void;
  duration?: number;
  className?: string;
  barHeight?: number;
}

interface Colours {
  foreground: string;
  lime: string;
}

let colours: Colours | undefined;
// The theme is fixed (always dark), so its two colours are read once.
function themeColours(): Colours {
  if (!colours) {
    const style = getComputedStyle(document.documentElement);
    colours = {
      foreground: style.getPropertyValue("--foreground").trim() || "#f1f0ef",
      lime: style.getPropertyValue("--lime").trim() || "#bafb23",
    };
  }
  return colours;
}

const GLOW = "hsl(78 96% 56% / 0.6)";

// Bars are painted on canvases: a library page shows thousands of waveforms, and
// a canvas costs far less than a few hundred bar elements. There are two
// layers, all bars unplayed and all bars played (only where something is
// played); the progress moves the played layer and one element for the bar
// being crossed (see useProgressLayers), so it repaints no canvas.
function paint(canvas: HTMLCanvasElement | null, heights: number[], width: number, height: number, look: "back" | "glow" | "played") {
  const ratio = window.devicePixelRatio || 1;
  const ctx = canvas && width > 0 && height > 0 ? canvas.getContext("2d") : null;
  if (!canvas || !ctx) return;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  const { foreground, lime } = themeColours();
  const { cell, bar } = barLayout(width, heights.length);
  const path = new Path2D();
  heights.forEach((hp, i) => {
    const h = (hp / 100) * height;
    path.roundRect(i * (cell + BAR_GAP) + (cell - bar) / 2, (height - h) / 2, bar, h, bar / 2);
  });
  ctx.fillStyle = look === "back" ? foreground : lime;
  ctx.globalAlpha = look === "back" ? 0.25 : look === "played" ? 0.7 : 1;
  if (look === "glow") {
    ctx.shadowColor = GLOW;
    ctx.shadowBlur = 4;
  }
  ctx.fill(path);
}

/** An asset's waveform with its progress; clicks and drags seek. */
export const Waveform = memo(function Waveform({
  assetId,
  waveformData,
  progress,
  isPlaying,
  onSeek,
  duration,
  className,
  barHeight = 10,
}: WaveformProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  const [count, setCount] = useState(INITIAL_BAR_COUNT);
  const [hover, setHover] = useState<number | null>(null);
  const dragging = useRef(false);
  // A press already sought; the click that follows it must not seek again.
  const pressed = useRef(false);
  const hoverFrame = useRef<number | null>(null);
  const backRef = useRef<HTMLCanvasElement>(null);
  // The width comes from the resize observer, never from a layout read at render.
  const [width, setWidth] = useState(0);

  useEffect(() => {
    const box = boxRef.current;
    if (!box || typeof ResizeObserver === "undefined") return;
    let last: number | null = null;
    let frame: number | null = null;
    const observer = new ResizeObserver((entries) => {
      const width = entries[0]?.contentRect.width ?? 0;
      // The canvases take every width; the bars are recounted only past 3 px.
      setWidth(width);
      if (!widthChanged(last, width)) return;
      last = width;
      if (frame !== null) cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        frame = null;
        setCount(barCountFor(width));
      });
    });
    observer.observe(box);
    return () => {
      observer.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, []);

  useEffect(
    () => () => {
      if (hoverFrame.current !== null) cancelAnimationFrame(hoverFrame.current);
    },
    [],
  );

  const heights = useMemo(
    () => (waveformData && waveformData.length > 0 ? resampleWaveform(waveformData, count) : fallbackHeights(assetId, count)),
    [waveformData, count, assetId],
  );
  const height = barHeight * 4;
  const played = isPlaying ? "glow" : "played";
  const live = typeof progress !== "number";
  const showsPlayed = live || progress > 0;
  const { boxRef: playedBoxRef, canvasRef: playedRef, partialRef } = useProgressLayers(progress, heights, width, height);
  useLayoutEffect(() => paint(backRef.current, heights, width, height, "back"), [heights, width, height]);
  useLayoutEffect(() => paint(playedRef.current, heights, width, height, played), [playedRef, heights, width, height, played, showsPlayed]);

  const { bar } = barLayout(width, heights.length);
  // Layers that move with a feed get their own compositing layers.
  const moving = live ? "will-change-transform" : undefined;

  const fractionOf = (e: MouseEvent<HTMLDivElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    return pointerFraction(e.clientX, r.left, r.width);
  };

  return (
    <div
      ref={boxRef}
      data-testid="waveform"
      className={mergeClasses("relative w-full cursor-pointer select-none", className)}
      style={{ height: barHeight * 4 }}
      onClick={(e) => {
        e.stopPropagation();
        if (!pressed.current) onSeek(fractionOf(e));
        pressed.current = false;
      }}
      onPointerDown={(e) => {
        dragging.current = true;
        pressed.current = true;
        onSeek(fractionOf(e));
      }}
      onPointerMove={(e) => {
        const f = fractionOf(e);
        if (hoverFrame.current !== null) cancelAnimationFrame(hoverFrame.current);
        hoverFrame.current = requestAnimationFrame(() => {
          hoverFrame.current = null;
          setHover(f);
        });
        if (dragging.current) onSeek(f);
      }}
      onPointerUp={() => {
        dragging.current = false;
      }}
      onPointerLeave={() => {
        if (hoverFrame.current !== null) cancelAnimationFrame(hoverFrame.current);
        hoverFrame.current = null;
        setHover(null);
        dragging.current = false;
        pressed.current = false;
      }}
    >
      {/* Everything drawn stays inside the box and takes no pointer events: the played
          layer slides in from the left, and unclipped it would lie over the controls
          beside the waveform, taking their clicks as seeks. */}
      <div data-testid="waveform-layers" className="pointer-events-none absolute inset-0 overflow-hidden">
        <canvas ref={backRef} data-bars={heights.length} className="absolute inset-0 block h-full w-full" />
        {showsPlayed && (
          <>
            <div ref={playedBoxRef} data-testid="waveform-played" className={mergeClasses("absolute inset-0 overflow-hidden", moving)}>
              <canvas ref={playedRef} className={mergeClasses("block h-full", moving)} style={{ width }} />
            </div>
            <div
              ref={partialRef}
              data-testid="waveform-partial"
              className={mergeClasses("absolute top-0 left-0 origin-center rounded-full bg-lime/90", moving)}
              style={{ width: bar, height }}
            />
          </>
        )}
        {hover !== null && <div className="absolute inset-y-0 w-px bg-lime/80" style={{ left: `${hover * 100}%` }} />}
      </div>
      {/* The time under the pointer is the one thing shown above the box (it takes no clicks either). */}
      {hover !== null && hover > 0 && duration ? (
        <div
          data-testid="waveform-time"
          className="pointer-events-none absolute -top-5 -translate-x-1/2 rounded bg-lime/20 px-1 font-mono text-[10px] text-lime"
          style={{ left: `${hover * 100}%` }}
        >
          {formatTime(hover * duration)}
        </div>
      ) : null}
    </div>
  );
});
