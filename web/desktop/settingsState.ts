import { useCallback, useState } from "react";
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

/** The "saved" label's flag: set by each save, cleared two seconds later. */
export function useSavedLabel(): [saved: boolean, flash: () => void] {
  const [saved, setSaved] = useState(false);
  const flash = useCallback(() => {
    setSaved(true);
    setTimeout(() => setSaved(false), SAVED_LABEL_MS);
  }, []);
  return [saved, flash];
}
