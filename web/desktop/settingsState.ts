import { useCallback, useEffect, useRef, useState } from "react";
import { startServer, stopServer, type ServerStatus } from "./commands";

const SAVED_LABEL_MS = 2000;

/**
 * The local server's status as a settings screen shows it, and its start/stop. A start uses
 * the saved port: an unsaved edit of the field does not count. A failed toggle leaves the
 * status as it was and rejects.
 */
export function useLocalServer() {
  const [running, setRunning] = useState(false);
  const [port, setPort] = useState(8990);
  const [busy, setBusy] = useState(false);
  const show = useCallback((status: ServerStatus) => {
    setRunning(status.running);
    setPort(status.port);
  }, []);
  const toggle = useCallback(async () => {
    setBusy(true);
    try {
      if (running) setRunning((await stopServer()).running);
      else show(await startServer());
    } finally {
      setBusy(false);
    }
  }, [running, show]);
  return { running, port, busy, show, toggle };
}

/**
 * The "saved" label's flag: set by each save, cleared two seconds later. Each save starts
 * its own timer and a later save cancels none; leaving the page drops them all, so no timer
 * outlives the page.
 */
export function useSavedLabel(): [saved: boolean, flash: () => void] {
  const [saved, setSaved] = useState(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const t of pending) clearTimeout(t);
      pending.clear();
    };
  }, []);
  const flash = useCallback(() => {
    setSaved(true);
    const t = setTimeout(() => {
      timers.current.delete(t);
      setSaved(false);
    }, SAVED_LABEL_MS);
    timers.current.add(t);
  }, []);
  return [saved, flash];
}
