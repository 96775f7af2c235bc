import { useCallback, useEffect, useRef, useState } from "react";
import { getConfig } from "./commands";
import { failureText } from "./core";

/** The running version; the build passes the same value the program carries. */
export const APP_VERSION = __BREVALON_VERSION__;

export type UpdateStatus = "idle" | "checking" | "available" | "error";

export interface UpdateState {
  updateStatus: UpdateStatus;
  updateVersion: string | null;
  updateNotes: string | null;
  /** An install is under way; it stays set after a successful install. */
  updateLoading: boolean;
  /** Why the last install failed, until the next one starts. */
  updateError: string | null;
  /** The release is installed and the program is about to restart. */
  updateInstalled: boolean;
}

export const initialUpdateState: UpdateState = {
  updateStatus: "idle",
  updateVersion: null,
  updateNotes: null,
  updateLoading: false,
  updateError: null,
  updateInstalled: false,
};

type Apply = (patch: Partial<UpdateState>) => void;

// The updater lives in its own small chunk and loads on first use.
async function checkRelease() {
  const { check } = await import("./updater");
  return check();
}

/**
 * One release check feeding an update state. `manual` checks log their failure;
 * automatic ones only show it. `isCurrent` turns false once the owner is gone, and the
 * result is then dropped.
 */
export async function runUpdateCheck(apply: Apply, mode: "automatic" | "manual", isCurrent: () => boolean = () => true) {
  apply({ updateStatus: "checking" });
  try {
    const update = await checkRelease();
    if (!isCurrent()) return;
    if (update) apply({ updateVersion: update.version, updateNotes: update.body ?? "", updateStatus: "available" });
    else apply({ updateStatus: "idle" });
  } catch (error) {
    if (mode === "manual") console.error("Update check failed:", error);
    if (isCurrent()) apply({ updateStatus: "error" });
  }
}

/**
 * Installs the release on offer. It checks again first, so a release withdrawn since the
 * last check is not installed; then nothing more happens and the flag stays set, as it
 * does after a completed install, which also says that the program restarts now (the
 * updater restarts it a moment later). A failure clears the flag, keeps its text and
 * rejects.
 */
export async function runInstall(apply: Apply): Promise<void> {
  apply({ updateLoading: true, updateError: null });
  try {
    const update = await checkRelease();
    if (!update) return;
    await update.downloadAndInstall();
    apply({ updateInstalled: true });
  } catch (error) {
    apply({ updateLoading: false, updateError: failureText(error) });
    throw error;
  }
}

/** The check the root component makes once at start; its result is not used. */
export async function runStartupUpdateCheck(): Promise<void> {
  try {
    const config = await getConfig();
    if (config?.auto_check_updates === false) return;
    await checkRelease();
  } catch (error) {
    console.error("Startup update check failed:", error);
  }
}

/** Update state of one screen or hook instance, with its check and install. */
export function useUpdateFlow() {
  const [state, setState] = useState<UpdateState>(initialUpdateState);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const apply = useCallback<Apply>((patch) => setState((s) => ({ ...s, ...patch })), []);
  const isCurrent = useCallback(() => mounted.current, []);

  const autoCheck = useCallback(() => runUpdateCheck(apply, "automatic", isCurrent), [apply, isCurrent]);
  const manualCheck = useCallback(() => runUpdateCheck(apply, "manual", isCurrent), [apply, isCurrent]);
  const install = useCallback(() => runInstall(apply), [apply]);

  return { ...state, autoCheck, manualCheck, install };
}
