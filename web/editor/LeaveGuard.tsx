import { useEffect, useEffectEvent, useRef } from "react";
import { useTranslation } from "react-i18next";
import type { Location } from "react-router";
import { confirmDialog } from "../components/ui/confirm-dialog";
import { onWindowCloseRequested } from "../desktop/closeRequest";
import { useLeaveBlocker } from "../routing/guardedHistory";

export interface LeaveGuardProps {
  dirty: boolean;
  /** The user leaves the unsaved changes behind: whatever they already changed elsewhere goes back. */
  onDiscard?: () => void;
  /** An in-app navigation that keeps the editor, and so its changes, is not asked about. */
  keeps?: (next: Location) => boolean;
}

/**
 * Asks before unsaved changes are left behind: in the app's own dialog when the
 * address changes inside the app or the desktop window is closed, and through the
 * page's leave prompt when it is reloaded (where no page may draw its own).
 */
export function LeaveGuard({ dirty, onDiscard, keeps }: LeaveGuardProps) {
  const { t } = useTranslation("common");
  // The user chose to leave: the page goes without being asked again.
  const released = useRef(false);
  const ask = useEffectEvent(() =>
    confirmDialog({
      title: t("unsavedChangesTitle"),
      message: t("unsavedChangesMessage"),
      confirmLabel: t("leaveWithoutSaving"),
      cancelLabel: t("stayInEditor"),
      destructive: true,
    }),
  );
  const discard = useEffectEvent(() => onDiscard?.());

  useEffect(() => {
    if (!dirty) return;
    const onBeforeUnload = (e: BeforeUnloadEvent) => {
      if (released.current) return;
      e.preventDefault();
      // WebKit asks only when a return value is set, whatever its text.
      e.returnValue = "";
    };
    // A reload the user let go ahead drops the changes as well.
    const onPageHide = () => {
      if (!released.current) discard();
    };
    const stopCloseRequests = onWindowCloseRequested(() =>
      ask().then((leave) => {
        if (leave) {
          released.current = true;
          discard();
        }
        return leave;
      }),
    );
    window.addEventListener("beforeunload", onBeforeUnload);
    window.addEventListener("pagehide", onPageHide);
    return () => {
      stopCloseRequests();
      window.removeEventListener("beforeunload", onBeforeUnload);
      window.removeEventListener("pagehide", onPageHide);
    };
  }, [dirty]);

  // Held by the app's guarded history; under a plain router (some tests) nothing is held.
  const blocker = useLeaveBlocker(
    ({ currentLocation, nextLocation }) =>
      dirty &&
      (currentLocation.pathname !== nextLocation.pathname || currentLocation.search !== nextLocation.search) &&
      !keeps?.(nextLocation),
  );
  const settle = useEffectEvent((leave: boolean) => {
    if (blocker.state !== "blocked") return;
    if (leave) {
      discard();
      blocker.proceed();
    } else blocker.reset();
  });
  useEffect(() => {
    if (blocker.state !== "blocked") return;
    void ask().then((leave) => settle(leave));
  }, [blocker.state]);
  return null;
}
