import { useEffect, useRef, useState } from "react";

/**
 * Long lists grow as they are scrolled: the first `step` entries at once, then
 * `step` more whenever the sentinel after the last one comes near the view.
 * Without IntersectionObserver every entry is shown.
 */
export function useRevealed(total: number, step = 60) {
  const [shown, setShown] = useState(step);
  const sentinel = useRef<HTMLDivElement>(null);
  const observable = typeof IntersectionObserver !== "undefined";
  useEffect(() => {
    const el = sentinel.current;
    if (!el || !observable || shown >= total) return;
    // A new observer per step reports at once when the sentinel is still in reach.
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) setShown((n) => n + step);
    }, { rootMargin: "1200px 0px" });
    observer.observe(el);
    return () => observer.disconnect();
  }, [observable, shown, step, total]);
  return [observable ? Math.min(shown, total) : total, sentinel] as const;
}
