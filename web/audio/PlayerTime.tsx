import { useLayoutEffect, useRef, type Ref } from "react";
import { useAudioPlayerStore } from "./playerStore";
import { formatTime } from "./waveformMath";

const store = useAudioPlayerStore;
/** How far a running clock may be off the sampled position before it is set again (s). */
const TOLERANCE = 0.2;

/** The seconds' two digits of a position (tens 0–5, ones 0–9); 0 for nothing or NaN. */
export function secondDigits(seconds: number): { tens: number; ones: number } {
  const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) % 60 : 0;
  return { tens: Math.floor(whole / 10), ones: whole % 10 };
}

/** A column of the digits 0 to count-1, one line high, moved to show one of them. */
function Strip({ count, ref, testId }: { count: number; ref: Ref<HTMLSpanElement>; testId: string }) {
  return (
    <span className="inline-block h-4 overflow-hidden align-top">
      <span ref={ref} data-testid={testId} className="block will-change-transform">
        {Array.from({ length: count }, (_, d) => (
          <span key={d} className="block h-4">
            {d}
          </span>
        ))}
      </span>
    </span>
  );
}

const line = (n: number) => `translateY(${-n}rem)`;
const roll = (el: HTMLElement, count: number, seconds: number, at: number) => {
  const a = el.animate([{ transform: line(0), easing: `steps(${count}, end)` }, { transform: line(count) }], {
    duration: seconds * 1000,
    iterations: Infinity,
  });
  a.currentTime = (at % seconds) * 1000;
  return a;
};

/**
 * The loaded track's position and duration. The position's seconds are two
 * digit columns that roll on by themselves (compositor animations) while the
 * track plays, set again only when the position leaves their pace; the minutes
 * and the duration are drawn when they change. Assistive technology reads the
 * whole text from the label.
 */
export function PlayerTime() {
  const loaded = store((s) => s.playingId !== null);
  const minutes = store((s) => Math.floor(Math.max(0, s.audioCurrentTime || 0) / 60));
  const duration = store((s) => (s.playingId ? s.audioDuration[s.playingId] : undefined));
  const boxRef = useRef<HTMLDivElement>(null);
  const tensRef = useRef<HTMLSpanElement>(null);
  const onesRef = useRef<HTMLSpanElement>(null);

  useLayoutEffect(() => {
    const box = boxRef.current;
    const tens = tensRef.current;
    const ones = onesRef.current;
    if (!loaded || !box || !tens || !ones) return;
    // The running clock: the position its ones column counts from.
    let running: { base: number; animations: Animation[] } | null = null;
    const stop = () => {
      running?.animations.forEach((a) => a.cancel());
      running = null;
    };
    const show = (time: number, playing: boolean) => {
      box.setAttribute("aria-label", `${formatTime(time)} / ${formatTime(duration)}`);
      const at = Number.isFinite(time) && time > 0 ? time : 0;
      if (playing && typeof ones.animate === "function") {
        if (running && Math.abs(running.base + Number(running.animations[1].currentTime ?? 0) / 1000 - at) <= TOLERANCE) return;
        stop();
        running = { base: at - (at % 10), animations: [roll(tens, 6, 60, at), roll(ones, 10, 10, at)] };
        return;
      }
      stop();
      const d = secondDigits(at);
      tens.style.transform = line(d.tens);
      ones.style.transform = line(d.ones);
    };
    let last = store.getState();
    show(last.audioCurrentTime, last.isPlayingState);
    const unsubscribe = store.subscribe((s) => {
      if (s.audioCurrentTime === last.audioCurrentTime && s.isPlayingState === last.isPlayingState) return;
      last = s;
      show(s.audioCurrentTime, s.isPlayingState);
    });
    return () => {
      unsubscribe();
      stop();
      // The label is set here, not by React, which keeps the element when the track
      // stops: it must not go on naming the stopped track.
      box.removeAttribute("aria-label");
    };
  }, [loaded, duration]);

  if (!loaded)
    return (
      <div data-testid="player-time" className="font-mono text-xs text-muted-foreground tabular-nums">
        —
      </div>
    );
  return (
    <div ref={boxRef} data-testid="player-time" role="timer" className="font-mono text-xs text-muted-foreground tabular-nums">
      <span aria-hidden="true">
        {minutes}:<Strip count={6} ref={tensRef} testId="player-time-tens" />
        <Strip count={10} ref={onesRef} testId="player-time-ones" />
        {` / ${formatTime(duration)}`}
      </span>
    </div>
  );
}
