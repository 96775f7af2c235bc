import { useEffect, useEffectEvent } from "react";
import { useTranslation } from "react-i18next";
import { confirmDialog } from "../components/ui/confirm-dialog";
import { useLeaveBlocker } from "../routing/guardedHistory";

/**
 * Asks before unsaved changes are left behind: in the app's own dialog when the
 * address changes inside the app, and through the page's leave prompt when it is
 * reloaded or closed (where no page may draw its own).
 */
export function LeaveGuard({ dirty }: { dirty: boolean }) {
  useEffect(() => {
    if (!dirty) return;
    const onBeforeUnload = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      // WebKit asks only when a return value is set, whatever its text.
      e.returnValue = "";
    };
    window.addEventListener("beforeunload", onBeforeUnload);
    return () => window.removeEventListener("beforeunload", onBeforeUnload);
  }, [dirty]);
  const { t } = useTranslation("common");
  // Held by the app's guarded history; under a plain router (some tests) nothing is held.
  const blocker = useLeaveBlocker(
    ({ currentLocation, nextLocation }) =>
      dirty && (currentLocation.pathname !== nextLocation.pathname || currentLocation.search !== nextLocation.search),
  );
  const settle = useEffectEvent((leave: boolean) => {
    if (blocker.state !== "blocked") return;
    if (leave) blocker.proceed();
    else blocker.reset();
  });
  useEffect(() => {
    if (blocker.state !== "blocked") return;
    void confirmDialog({
      title: t("unsavedChangesTitle"),
      message: t("unsavedChangesMessage"),
      confirmLabel: t("leaveWithoutSaving"),
      cancelLabel: t("stayInEditor"),
      destructive: true,
    }).then((leave) => settle(leave));
  }, [blocker.state, t]);
  return null;
}
