// The waiting screen built into index.html stays until the first screen is on
// display: after the first render, and, when that render shows a screen still
// loading its code, once that screen is there (or failed).

const FADE_MS = 400;
let loadingScreens = 0;
let firstRenderDone = false;
let faded = false;
let afterFirst: (() => unknown)[] = [];
let loadsAhead: Promise<unknown>[] = [];

// Once the frame that shows the first screen has been painted; a hidden window
// draws no frames, so a timer stands in for it.
function afterPaint(fn: () => unknown) {
  let started = false;
  const start = () => {
    if (started) return;
    started = true;
    setTimeout(fn, 0);
  };
  requestAnimationFrame(start);
  setTimeout(start, 200);
}

function fadeOut() {
  const splash = document.getElementById("native-splash");
  if (!splash) return;
  splash.style.opacity = "0"; // its style sheet fades opacity over 0.4 s
  setTimeout(() => splash.remove(), FADE_MS);
}

// Checked a moment later, so that a fallback unmounted and mounted again in one
// go (as strict mode does) is not taken for a screen that has arrived.
function fadeWhenReady() {
  queueMicrotask(() => {
    if (faded || !firstRenderDone || loadingScreens > 0) return;
    faded = true;
    // For the start-up benchmark: when the first screen was ready to be drawn.
    performance.mark("brevalon-first-screen");
    fadeOut();
    for (const fn of afterFirst) afterPaint(fn);
    afterFirst = [];
  });
}

/** Called once the interface has rendered for the first time. */
export function splashFirstRender() {
  firstRenderDone = true;
  fadeWhenReady();
}

/** A screen waits for its code; the returned function says it no longer does. */
export function splashScreenLoading(): () => void {
  loadingScreens += 1;
  let done = false;
  return () => {
    if (done) return;
    done = true;
    loadingScreens -= 1;
    fadeWhenReady();
  };
}

/**
 * Runs `load` right after the first screen has been painted (at once when it
 * has been already): for code the first screen does not need but a click soon may.
 */
export function afterFirstScreen(load: () => Promise<unknown>) {
  let settled!: () => void;
  loadsAhead.push(new Promise<void>((resolve) => (settled = resolve)));
  const run = () =>
    load()
      .catch((error: unknown) => console.error("[DEBUG] loading ahead failed:", error))
      .finally(settled);
  if (faded) afterPaint(run);
  else afterFirst.push(run);
}

/** Settles once every load handed to `afterFirstScreen` so far has (for tests). */
export function loadedAhead(): Promise<void> {
  return Promise.all(loadsAhead).then(() => undefined);
}

/** For tests: back to the state of a fresh page. */
export function resetSplashFade() {
  loadingScreens = 0;
  firstRenderDone = false;
  faded = false;
}
