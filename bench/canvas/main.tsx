// 500 elements in the editor canvas, wired as the editor page wires it: the per-visit
// store, the gesture hook with its window listeners, the canvas. The runner drags one
// element with the real pointer; this page notes when each move reaches the screen.
import { useLayoutEffect, useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import { useStore } from "zustand";
import { CanvasArea } from "../../web/editor/CanvasArea";
import { createEditorStore } from "../../web/editor/editorStore";
import { OverlayCommandManager } from "../../web/editor/OverlayCommandManager";
import { createOverlayElement } from "../../web/editor/overlayModel";
import type { ElementType, OverlayElement } from "../../web/editor/overlayTypes";
import { useCanvasGestures } from "../../web/editor/useCanvasGestures";
import "../../web/styles.css";

const COUNT = 500;
// Stable, as the page's are: a new function per render would redraw every element box.
const noop = () => {};
const TYPES: ElementType[] = ["text", "shape", "shape", "image", "alert"];

function makeElements(): OverlayElement[] {
  let seed = 7;
  const rnd = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
  return Array.from({ length: COUNT }, (_, i) => {
    const el = createOverlayElement(TYPES[i % TYPES.length], i, { now: () => i, random: rnd });
    // The dragged element sits alone at the top-left, above the others.
    const place = i === 250 ? { x: 40, y: 40, zIndex: COUNT } : { x: 200 + Math.round(rnd() * 1500), y: 200 + Math.round(rnd() * 700) };
    return { ...el, id: `el-${i}`, ...place, shadowColor: i % 7 === 0 ? "#000" : undefined, shadowBlur: 6 };
  });
}

interface Probe {
  moves: number[];
  renders: number[];
  commits: number[];
  frames: number[];
  recording: boolean;
}
const probe: Probe = { moves: [], renders: [], commits: [], frames: [], recording: false };
Object.assign(window, { __probe: probe });

// The earliest moment the page sees a move, before the gesture listener.
window.addEventListener(
  "mousemove",
  () => {
    if (probe.recording) probe.moves.push(performance.now());
  },
  true,
);
const onFrame = (ts: number) => {
  if (probe.recording) probe.frames.push(ts);
  requestAnimationFrame(onFrame);
};
requestAnimationFrame(onFrame);

function Bench() {
  const [store] = useState(() => {
    const s = createEditorStore("Bench", true);
    s.setState({ elements: makeElements() });
    return s;
  });
  const [manager] = useState(() => new OverlayCommandManager());
  const frame = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLDivElement>(null);
  const gestures = useCanvasGestures(store, manager, frame);
  const s = useStore(store);
  // When React starts drawing a state: the time before it is spent waiting for the render to be scheduled.
  if (probe.recording) probe.renders.push(performance.now());

  // After each commit that moved something: style and layout included in the measured work.
  useLayoutEffect(() => {
    if (!probe.recording) return;
    canvas.current?.getBoundingClientRect();
    probe.commits.push(performance.now());
  }, [s.elements]);

  return (
    <CanvasArea
      elements={s.elements}
      groups={s.groups}
      selectedElement={s.selectedElement}
      selectedElements={s.selectedElements}
      selectedGroup={s.selectedGroup}
      showGrid={s.showGrid}
      contextMenu={s.contextMenu}
      tooltipState={s.tooltipState}
      editingElementId={s.editingElementId}
      canvasContainerRef={frame}
      canvasRef={canvas}
      onCanvasContextMenu={gestures.onCanvasContextMenu}
      onCanvasMouseDown={gestures.onCanvasMouseDown}
      onElementMouseDown={gestures.onElementMouseDown}
      onResizeMouseDown={gestures.onResizeMouseDown}
      onRotateMouseDown={gestures.onRotateMouseDown}
      onGroupResizeStart={gestures.onGroupResizeStart}
      onGroupRotateStart={gestures.onGroupRotateStart}
      onElementDoubleClick={noop}
      onAddElementAt={noop}
      onUpdateElement={noop}
      onSetEditingElementId={noop}
    />
  );
}

createRoot(document.getElementById("root")!).render(<Bench />);
