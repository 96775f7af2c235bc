import { useEffect, useState } from "react";
import { getApiBaseUrl } from "../api/client";
import { getConfig, getObsStatus, getServerStatus, type DesktopConfig } from "./commands";
import { isDesktop } from "./core";

export interface DesktopSettingsValues {
  apiUrl: string;
  localServerPort: number;
  obsHost: string;
  obsPort: number;
  obsPassword: string;
  minimizeToTray: boolean;
  autoCheckUpdates: boolean;
}

export const defaultDesktopSettings: DesktopSettingsValues = {
  apiUrl: getApiBaseUrl(),
  localServerPort: 8990,
  obsHost: "localhost",
  obsPort: 4455,
  obsPassword: "",
  minimizeToTray: true,
  autoCheckUpdates: true,
};

/** A get_config reply in the page's form: empty texts and zero ports fall back, stored booleans stay. */
export function fromNativeConfig(reply: Partial<DesktopConfig> | null | undefined): DesktopSettingsValues {
  const r = reply ?? {};
  const d = defaultDesktopSettings;
  return {
    apiUrl: r.api_url || d.apiUrl,
    localServerPort: r.local_server_port || d.localServerPort,
    obsHost: r.obs_host || d.obsHost,
    obsPort: r.obs_port || d.obsPort,
    obsPassword: r.obs_password || "",
    minimizeToTray: r.minimize_to_tray ?? d.minimizeToTray,
    autoCheckUpdates: r.auto_check_updates ?? d.autoCheckUpdates,
  };
}

export type UpdateStatus = "idle" | "checking" | "available" | "error";

/**
 * Desktop settings with the server, OBS and update state. This first cut loads the
 * settings and runs the automatic update check; saving and the toggles come with the
 * settings screens.
 */
export function useDesktopSettings() {
  const [config, setConfig] = useState<DesktopSettingsValues>(defaultDesktopSettings);
  const [serverRunning, setServerRunning] = useState(false);
  const [serverPort, setServerPort] = useState(8990);
  const [obsConnected, setObsConnected] = useState(false);
  const [desktopLoading, setDesktopLoading] = useState(isDesktop);
  const [updateStatus, setUpdateStatus] = useState<UpdateStatus>("idle");
  const [updateVersion, setUpdateVersion] = useState<string | null>(null);
  const [updateNotes, setUpdateNotes] = useState<string | null>(null);

  useEffect(() => {
    if (!isDesktop()) return;
    let mounted = true;

    const autoCheck = async () => {
      setUpdateStatus("checking");
      try {
        const { check } = await import("./updater");
        const update = await check();
        if (!mounted) return;
        if (update) {
          setUpdateVersion(update.version);
          setUpdateNotes(update.body ?? "");
          setUpdateStatus("available");
        } else {
          setUpdateStatus("idle");
        }
      } catch {
        if (mounted) setUpdateStatus("error");
      }
    };

    Promise.all([getConfig(), getServerStatus(), getObsStatus().catch(() => ({ connected: false }))]).then(
      ([cfg, server, obs]) => {
        if (!mounted) return;
        const values = fromNativeConfig(cfg);
        setConfig(values);
        setServerRunning(server.running);
        setServerPort(server.port);
        setObsConnected(obs.connected ?? false);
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
  }, []);

  return {
    config,
    setConfig,
    serverRunning,
    serverPort,
    obsConnected,
    desktopLoading,
    updateStatus,
    updateVersion,
    updateNotes,
  };
}
