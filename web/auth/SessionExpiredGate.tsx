import { lazy, Suspense, useState } from "react";
import { useSessionExpiry } from "./sessionExpiry";

const SessionExpiredDialog = lazy(async () => ({ default: (await import("./SessionExpiredDialog")).SessionExpiredDialog }));

/**
 * Mounts `SessionExpiredDialog` from the first expiry on: its code loads only
 * then, and it stays mounted so that it closes as a dialog does.
 */
export function SessionExpiredGate() {
  const expired = useSessionExpiry((s) => s.expired);
  const [needed, setNeeded] = useState(expired);
  if (expired && !needed) setNeeded(true);
  return needed ? (
    <Suspense fallback={null}>
      <SessionExpiredDialog />
    </Suspense>
  ) : null;
}
