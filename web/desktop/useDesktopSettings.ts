import { useCallback, useEffect, useState } from "react";
import { connectObs, disconnectObs, getConfig, getObsStatus, getServerStatus, setConfig as saveConfig } from "./commands";
import { failureText, isDesktop } from "./core";
import {
  defaultDesktopSettings,
  readDesktopConfig,
  settingsLogout,
  toConfigPayload,
  type DesktopSettingsValues,
} from "./desktopSettings";
import { useLocalServer, useSavedLabel } from "./settingsState";
import { useUpdateFlow } from "./updateFlow";

export { defaultDesktopSettings, type DesktopSettingsValues } from "./desktopSettings";
export type { UpdateStatus } from "./updateFlow";

/**
 * The desktop settings with the local server, OBS and update state, for the settings page
 * and the header. Every mount is its own instance with its own load. Outside the desktop
 * it keeps its initial values and every operation returns at once.
 */
export function useDesktopSettings() {
  const [desktop] = useState(isDesktop);
  const [config, setConfig] = useState<DesktopSettingsValues>(defaultDesktopSettings);
  const server = useLocalServer();
  const { show: showServer, toggle: toggleServer } = server;
  const [obsConnected, setObsConnected] = useState(false);
  const [obsLoading, setObsLoading] = useState(false);
  // The native side's reason for the last failed connect or disconnect.
  const [obsError, setObsError] = useState<string | null>(null);
  const [desktopLoading, setDesktopLoading] = useState(desktop);
  // Why the first load failed; the form then holds defaults, not the stored settings.
  const [loadError, setLoadError] = useState<string | null>(null);
  const [saved, flashSaved] = useSavedLabel();
  const update = useUpdateFlow();
  const { autoCheck, manualCheck, install } = update;

  useEffect(() => {
    if (!desktop) return;
    let mounted = true;
    Promise.all([
      getConfig(),
      getServerStatus(),
      getObsStatus().catch(() => ({ connected: false })),
    ]).then(
      ([reply, status, obs]) => {
        if (!mounted) return;
        const values = readDesktopConfig(reply);
        setConfig(values);
        showServer(status);
        setObsConnected(obs?.connected ?? false);
        setDesktopLoading(false);
        if (values.autoCheckUpdates) void autoCheck();
      },
      (error: unknown) => {
        if (!mounted) return;
        setLoadError(failureText(error));
        setDesktopLoading(false);
      },
    );
    return () => {
      mounted = false;
    };
  }, [desktop, autoCheck, showServer]);

  const handleSave = useCallback(async () => {
    // Saving the defaults shown after a failed load would replace the stored settings.
    if (!desktop || loadError !== null) return;
    try {
      await saveConfig(toConfigPayload(config));
    } catch {
      return;
    }
    flashSaved();
  }, [desktop, loadError, config, flashSaved]);

  const handleToggleServer = useCallback(async () => {
    if (!desktop) return;
    try {
      await toggleServer();
    } catch {
      // the status stays as it was
    }
  }, [desktop, toggleServer]);

  const handleToggleObs = useCallback(async () => {
    if (!desktop) return;
    setObsLoading(true);
    setObsError(null);
    try {
      if (obsConnected) {
        await disconnectObs();
        setObsConnected(false);
      } else {
        await connectObs({ host: config.obsHost, port: config.obsPort, password: config.obsPassword });
        setObsConnected(true);
      }
    } catch (error) {
      setObsConnected(false);
      setObsError(failureText(error));
    } finally {
      setObsLoading(false);
    }
  }, [desktop, obsConnected, config]);

  const handleCheckUpdate = useCallback(async () => {
    if (desktop) await manualCheck();
  }, [desktop, manualCheck]);

  const handleInstallUpdate = useCallback(async () => {
    if (!desktop) return;
    try {
      await install();
    } catch (error) {
      console.error("Failed to install update:", error);
    }
  }, [desktop, install]);

  const handleLogout = useCallback(async () => {
    if (!desktop) return;
    try {
      await settingsLogout();
    } catch {
      // the token is still stored natively: stay signed in
    }
  }, [desktop]);

  return {
    config,
    setConfig,
    serverRunning: server.running,
    serverPort: server.port,
    serverLoading: server.busy,
    obsConnected,
    obsLoading,
    obsError,
    desktopLoading,
    loadError,
    saved,
    updateStatus: update.updateStatus,
    updateVersion: update.updateVersion,
    updateNotes: update.updateNotes,
    updateLoading: update.updateLoading,
    updateError: update.updateError,
    updateInstalled: update.updateInstalled,
    handleSave,
    handleToggleServer,
    handleCheckUpdate,
    handleInstallUpdate,
    handleToggleObs,
    handleLogout,
  };
}
