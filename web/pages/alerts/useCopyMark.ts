import { useCallback, useEffect, useRef, useState } from "react";
import toast from "react-hot-toast";
import { copyText } from "./copyText";

export const COPY_MARK_MS = 2000;

/**
 * A copy mark shown on one item at a time: set once the clipboard took the text,
 * removed by the timer of each copy two seconds later. A failed write shows `failure`.
 */
export function useCopyMark(failure: string) {
  const [marked, setMarked] = useState<string | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const copy = useCallback(
    async (key: string, text: string) => {
      if (!(await copyText(text))) {
        toast.error(failure);
        return;
      }
      setMarked(key);
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        setMarked(null);
      }, COPY_MARK_MS);
      timers.current.add(timer);
    },
    [failure],
  );

  return { marked, copy };
}
