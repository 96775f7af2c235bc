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
  waveformBars,
  widthChanged,
  type Bar,
} from "./waveformMath";

export interface WaveformProps {
  assetId: string;
  waveformData?: number[];
  progress: number;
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

// Bars are painted on a canvas: a library page shows thousands of waveforms,
// and one canvas costs far less than a few hundred bar elements.
function paint(canvas: HTMLCanvasElement, bars: Bar[]) {
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  const ratio = window.devicePixelRatio || 1;
  const ctx = width > 0 && height > 0 ? canvas.getContext("2d") : null;
  if (!ctx) return;
  if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
  }
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);
  const { foreground, lime } = themeColours();
  const { cell, bar } = barLayout(width, bars.length);
  const rect = (x: number, h: number) => {
    ctx.beginPath();
    ctx.roundRect(x, (height - h) / 2, bar, h, bar / 2);
    ctx.fill();
  };
  bars.forEach((b, i) => {
    const x = i * (cell + BAR_GAP) + (cell - bar) / 2;
    const h = (b.height / 100) * height;
    ctx.globalAlpha = 0.25;
    ctx.fillStyle = foreground;
    ctx.shadowBlur = 0;
    rect(x, h);
    if (!b.look) return;
    ctx.fillStyle = lime;
    ctx.globalAlpha = b.look === "partial" ? 0.9 : b.look === "played" ? 0.7 : 1;
    if (b.look === "glow") {
      ctx.shadowColor = GLOW;
      ctx.shadowBlur = 4;
    }
    rect(x, h * b.fill);
  });
  ctx.globalAlpha = 1;
  ctx.shadowBlur = 0;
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
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [count, setCount] = useState(INITIAL_BAR_COUNT);
  const [hover, setHover] = useState<number | null>(null);
  const dragging = useRef(false);
  // A press already sought; the click that follows it must not seek again.
  const pressed = useRef(false);
  const hoverFrame = useRef<number | null>(null);

  useEffect(() => {
    const box = boxRef.current;
    if (!box || typeof ResizeObserver === "undefined") return;
    let last: number | null = null;
    let frame: number | null = null;
    const observer = new ResizeObserver((entries) => {
      const width = entries[0]?.contentRect.width ?? 0;
      if (!widthChanged(last, width)) return;
      last = width;
      if (frame !== null) cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        frame = null;
        setCount(barCountFor(width));
        // The canvas follows the new width even when the count stays.
        if (canvasRef.current) paintRef.current?.();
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
  const bars = useMemo(() => waveformBars(heights, progress, isPlaying), [heights, progress, isPlaying]);

  const paintRef = useRef<(() => void) | null>(null);
  useLayoutEffect(() => {
    paintRef.current = () => {
      if (canvasRef.current) paint(canvasRef.current, bars);
    };
    paintRef.current();
  }, [bars]);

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
      <canvas ref={canvasRef} data-bars={bars.length} className="block h-full w-full" />
      {hover !== null && (
        <>
          <div className="pointer-events-none absolute inset-y-0 w-px bg-lime/80" style={{ left: `${hover * 100}%` }} />
          {hover > 0 && duration ? (
            <div
              data-testid="waveform-time"
              className="pointer-events-none absolute -top-5 -translate-x-1/2 rounded bg-lime/20 px-1 font-mono text-[10px] text-lime"
              style={{ left: `${hover * 100}%` }}
            >
              {formatTime(hover * duration)}
            </div>
          ) : null}
        </>
      )}
    </div>
  );
});
