import { useCallback, useEffect, useState } from "react";
import {
  connectObs,
  disconnectObs,
  getConfig,
  getObsStatus,
  getServerStatus,
  setConfig as saveConfig,
  startServer,
  stopServer,
} from "./commands";
import { isDesktop } from "./core";
import {
  defaultDesktopSettings,
  readDesktopConfig,
  settingsLogout,
  toConfigPayload,
  type DesktopSettingsValues,
} from "./desktopSettings";
import { useUpdateFlow } from "./updateFlow";

export { defaultDesktopSettings, type DesktopSettingsValues } from "./desktopSettings";
export type { UpdateStatus } from "./updateFlow";

const SAVED_LABEL_MS = 2000;

/**
 * The desktop settings with the local server, OBS and update state, for the settings page
 * and the header. Every mount is its own instance with its own load. Outside the desktop
 * it keeps its initial values and every operation returns at once.
 */
export function useDesktopSettings() {
  const [desktop] = useState(isDesktop);
  const [config, setConfig] = useState<DesktopSettingsValues>(defaultDesktopSettings);
  const [serverRunning, setServerRunning] = useState(false);
  const [serverPort, setServerPort] = useState(8990);
  const [serverLoading, setServerLoading] = useState(false);
  const [obsConnected, setObsConnected] = useState(false);
  const [obsLoading, setObsLoading] = useState(false);
  const [desktopLoading, setDesktopLoading] = useState(desktop);
  const [saved, setSaved] = useState(false);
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
      ([reply, server, obs]) => {
        if (!mounted) return;
        const values = readDesktopConfig(reply);
        setConfig(values);
        setServerRunning(server.running);
        setServerPort(server.port);
        setObsConnected(obs?.connected ?? false);
        setDesktopLoading(false);
        if (values.autoCheckUpdates) void autoCheck();
      },
      () => {
        if (mounted) setDesktopLoading(false);
      },
    );
    return () => {
      mounted = false;
    };
  }, [desktop, autoCheck]);

  const handleSave = useCallback(async () => {
    if (!desktop) return;
    try {
      await saveConfig(toConfigPayload(config));
    } catch {
      return;
    }
    setSaved(true);
    setTimeout(() => setSaved(false), SAVED_LABEL_MS);
  }, [desktop, config]);

  const handleToggleServer = useCallback(async () => {
    if (!desktop) return;
    setServerLoading(true);
    try {
      if (serverRunning) {
        const status = await stopServer();
        setServerRunning(status.running);
      } else {
        // The native side starts on the saved port; an unsaved edit of the field does not count.
        const status = await startServer();
        setServerRunning(status.running);
        setServerPort(status.port);
      }
    } catch {
      // the status stays as it was
    } finally {
      setServerLoading(false);
    }
  }, [desktop, serverRunning]);

  const handleToggleObs = useCallback(async () => {
    if (!desktop) return;
    setObsLoading(true);
    try {
      if (obsConnected) {
        await disconnectObs();
        setObsConnected(false);
      } else {
        await connectObs({ host: config.obsHost, port: config.obsPort, password: config.obsPassword });
        setObsConnected(true);
      }
    } catch {
      setObsConnected(false);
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
    serverRunning,
    serverPort,
    serverLoading,
    obsConnected,
    obsLoading,
    desktopLoading,
    saved,
    updateStatus: update.updateStatus,
    updateVersion: update.updateVersion,
    updateNotes: update.updateNotes,
    updateLoading: update.updateLoading,
    handleSave,
    handleToggleServer,
    handleCheckUpdate,
    handleInstallUpdate,
    handleToggleObs,
    handleLogout,
  };
}
