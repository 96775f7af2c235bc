// Source changes of a media element, kept clear of a file that is still starting.
//
// The desktop's web view plays media with GStreamer. Replacing or removing an
// element's source while its previous file is still starting (the file type and
// its streams are being found) can deadlock the page for good: the page's thread
// stops that file's pipeline and waits for a streaming thread, which waits for
// the page's thread. So a change that comes then is held back until that start
// has ended (the file's metadata arrived, or it failed); only the newest change
// is made, and what the file it replaces reports meanwhile is nobody's news.

const HAVE_NOTHING = 0;
const NETWORK_LOADING = 2;

/** A start that has not ended by then is not waited for any longer. */
export const START_WAIT_LIMIT_MS = 10_000;

// What the replaced file may still report while the change waits; none of it
// concerns the file that comes next. Play and pause stay: they answer the page's
// own calls.
const SUPERSEDED_EVENTS = [
  "durationchange",
  "loadedmetadata",
  "loadeddata",
  "canplay",
  "canplaythrough",
  "playing",
  "waiting",
  "timeupdate",
  "progress",
  "suspend",
  "stalled",
  "seeking",
  "seeked",
  "ended",
  "error",
  "resize",
] as const;

interface Waiting {
  source: string | null;
  stop(): void;
}

const waiting = new WeakMap<HTMLMediaElement, Waiting>();

/** Whether the element's file is still starting: it loads and nothing of it is known yet. */
export function isMediaStarting(el: HTMLMediaElement): boolean {
  return !!el.getAttribute("src") && el.readyState === HAVE_NOTHING && el.networkState === NETWORK_LOADING && !el.error;
}

/** The source the element holds, or the one it will hold once a waiting change is made ("" for none). */
export function mediaSourceOf(el: HTMLMediaElement): string {
  const w = waiting.get(el);
  return w ? (w.source ?? "") : el.getAttribute("src") ? el.src : "";
}

function apply(el: HTMLMediaElement, source: string | null) {
  if (source) el.src = source;
  else if (el.getAttribute("src")) {
    el.removeAttribute("src");
    el.load();
  }
}

/**
 * Puts `source` into the element, or empties it for null: at once, or as soon
 * as the file it holds has started.
 */
export function setMediaSource(el: HTMLMediaElement, source: string | null): void {
  const w = waiting.get(el);
  if (w) {
    // Back to the file that is starting: nothing needs to change after all.
    if (source && el.getAttribute("src") && source === el.src) w.stop();
    else w.source = source;
    return;
  }
  if (!isMediaStarting(el)) {
    apply(el, source);
    return;
  }
  if (source && source === el.src) return; // already starting
  const hold = (event: Event) => {
    event.stopImmediatePropagation();
    if (event.type === "loadedmetadata" || event.type === "error") finish();
  };
  const stop = () => {
    clearTimeout(timer);
    for (const type of SUPERSEDED_EVENTS) el.removeEventListener(type, hold, true);
    waiting.delete(el);
  };
  const finish = () => {
    const next = waiting.get(el)?.source ?? null;
    stop();
    apply(el, next);
  };
  const timer = setTimeout(finish, START_WAIT_LIMIT_MS);
  for (const type of SUPERSEDED_EVENTS) el.addEventListener(type, hold, true);
  waiting.set(el, { source, stop });
}
