// 500 elements in the editor canvas; one element moves every frame through the page's
// own state (React state, re-rendered synchronously like a pointer move).
import { useEffect, useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import { CanvasArea } from "../../web/editor/CanvasArea";
import { createOverlayElement } from "../../web/editor/overlayModel";
import type { ElementType, OverlayElement } from "../../web/editor/overlayTypes";
import "../../web/styles.css";

const COUNT = 500;
const WARMUP = 60;
const FRAMES = 600;
const TYPES: ElementType[] = ["text", "shape", "shape", "image", "alert"];

function makeElements(): OverlayElement[] {
  let seed = 7;
  const rnd = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
  return Array.from({ length: COUNT }, (_, i) => {
    const el = createOverlayElement(TYPES[i % TYPES.length], i, { now: () => i, random: rnd });
    return { ...el, id: `el-${i}`, x: Math.round(rnd() * 1700), y: Math.round(rnd() * 900), shadowColor: i % 7 === 0 ? "#000" : undefined, shadowBlur: 6 };
  });
}

const noop = () => {};
const percentile = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};

function Bench() {
  const [elements, setElements] = useState(makeElements);
  const frame = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const work: number[] = [];
    const intervals: number[] = [];
    let n = 0;
    let last = 0;
    const tick = (ts: number) => {
      const t0 = performance.now();
      flushSync(() =>
        setElements((els) => els.map((el, i) => (i === 250 ? { ...el, x: 100 + (n % 800), y: 100 + ((n * 3) % 600) } : el))),
      );
      canvas.current?.getBoundingClientRect(); // style and layout in the measured work
      const t1 = performance.now();
      if (n >= WARMUP) {
        work.push(t1 - t0);
        intervals.push(ts - last);
      }
      last = ts;
      n++;
      if (n < WARMUP + FRAMES) requestAnimationFrame(tick);
      else {
        const result = {
          elements: COUNT,
          frames: FRAMES,
          updateMs: { p50: percentile(work, 50), p95: percentile(work, 95) },
          frameIntervalMs: { p50: percentile(intervals, 50), p95: percentile(intervals, 95) },
        };
        (window as unknown as { __benchResult: unknown }).__benchResult = result;
      }
    };
    requestAnimationFrame((ts) => {
      last = ts;
      requestAnimationFrame(tick);
    });
  }, []);

  return (
    <CanvasArea
      elements={elements}
      groups={[]}
      selectedElement="el-250"
      selectedElements={[]}
      selectedGroup={null}
      showGrid
      contextMenu={{ visible: false, x: 0, y: 0 }}
      tooltipState={{ visible: false, x: 0, y: 0, w: 0, h: 0 }}
      editingElementId={null}
      canvasContainerRef={frame}
      canvasRef={canvas}
      onCanvasContextMenu={noop}
      onCanvasMouseDown={noop}
      onElementMouseDown={noop}
      onElementDoubleClick={noop}
      onResizeMouseDown={noop}
      onRotateMouseDown={noop}
      onGroupResizeStart={noop}
      onGroupRotateStart={noop}
      onAddElementAt={noop}
      onUpdateElement={noop}
      onSetEditingElementId={noop}
    />
  );
}

createRoot(document.getElementById("root")!).render(<Bench />);
