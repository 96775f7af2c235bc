// The waiting screen built into index.html stays until the first screen is on
// display: after the first render, and, when that render shows a screen still
// loading its code, once that screen is there (or failed).

const FADE_MS = 400;
let loadingScreens = 0;
let firstRenderDone = false;
let faded = false;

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

/** For tests: back to the state of a fresh page. */
export function resetSplashFade() {
  loadingScreens = 0;
  firstRenderDone = false;
  faded = false;
}
