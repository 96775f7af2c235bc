/** The play queue's arithmetic, free of the store so each rule can be tested alone. */

export type RepeatMode = "off" | "all" | "one";
export const REPEAT_MODES: readonly RepeatMode[] = ["off", "all", "one"];

export interface QueuePosition {
  queue: readonly string[];
  queueIndex: number;
}

/** A queue after an edit. */
export interface EditedQueue {
  queue: string[];
  queueIndex: number;
}

/** Where a step lands: a position to play, the end of playback, or nowhere. */
export type Step = { play: number } | { stop: true } | null;

/** The integer part of a uniform random number times the length; may repeat the current one. */
export function randomPosition(length: number, random: () => number = Math.random): number {
  return Math.floor(random() * length);
}

// An index past the end (possible after the queue was cleared and refilled)
// counts as the end of the queue, never as an entry.
const effectiveIndex = ({ queue, queueIndex }: QueuePosition) => Math.min(Math.max(0, queueIndex), queue.length);

/** What "next" plays: the next entry, the first again, a random one, or the end of playback. */
export function nextStep(q: QueuePosition, repeat: RepeatMode, shuffle: boolean, random?: () => number): Step {
  const n = q.queue.length;
  if (n === 0) return { stop: true };
  const index = effectiveIndex(q);
  if (repeat === "one" && index < n) return { play: index };
  let next = shuffle ? randomPosition(n, random) : index + 1;
  if (next >= n) {
    if (repeat !== "all") return { stop: true };
    next = 0;
  }
  return { play: next };
}

/** What "previous" plays; null leaves the current track going. */
export function previousStep(q: QueuePosition, repeat: RepeatMode, shuffle: boolean, random?: () => number): Step {
  const n = q.queue.length;
  if (n === 0) return null;
  const index = effectiveIndex(q);
  if (repeat === "one" && index < n) return { play: index };
  let prev = shuffle ? randomPosition(n, random) : index - 1;
  if (prev < 0) {
    if (repeat !== "all") return null;
    prev = n - 1;
  }
  return { play: prev };
}

/**
 * The queue without every occurrence of `id`, and where the index goes: back by
 * the occurrences before it, and onto the entry that moves into the current
 * one's place when that goes too. Null when the id is not queued.
 */
export function removeFromQueue(q: QueuePosition, id: string): EditedQueue | null {
  if (!q.queue.includes(id)) return null;
  const queue = q.queue.filter((x) => x !== id);
  const before = q.queue.slice(0, q.queueIndex).filter((x) => x === id).length;
  let queueIndex = Math.max(0, q.queueIndex - before);
  if (q.queue[q.queueIndex] === id && queue.length > 0) queueIndex = Math.min(queueIndex, queue.length - 1);
  return { queue, queueIndex };
}

/** Moves the entry at `from` to `to` (a position after the removal); the index follows its track. */
export function moveQueueItem(q: QueuePosition, from: number, to: number): EditedQueue | null {
  const n = q.queue.length;
  const inside = (i: number) => Number.isInteger(i) && i >= 0 && i < n;
  if (!inside(from) || !inside(to) || from === to) return null;
  const queue = [...q.queue];
  const [moved] = queue.splice(from, 1);
  queue.splice(to, 0, moved);
  const i = q.queueIndex;
  let queueIndex = i;
  if (from === i) queueIndex = to;
  else if (from < i && i <= to) queueIndex = i - 1;
  else if (to <= i && i < from) queueIndex = i + 1;
  return { queue, queueIndex };
}

/** The queue kept to available ids; null when nothing had to go. */
export function filterQueue(q: QueuePosition, available: ReadonlySet<string>): EditedQueue | null {
  const queue = q.queue.filter((id) => available.has(id));
  if (queue.length === q.queue.length) return null;
  const current = q.queue[q.queueIndex];
  const queueIndex =
    current !== undefined && available.has(current) ? queue.indexOf(current) : Math.max(0, Math.min(q.queueIndex, queue.length - 1));
  return { queue, queueIndex };
}

/** The entry to play at `index`, clamped to the queue (an index past the end takes the last one). */
export function entryAt(queue: readonly string[], index: number): { id: string; index: number } | null {
  if (queue.length === 0) return null;
  const i = Math.min(Math.max(0, index), queue.length - 1);
  return { id: queue[i], index: i };
}
