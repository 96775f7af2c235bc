// Placeholder typed wrappers of the native commands this part of the page uses.
import { invoke } from "./core";

export interface DesktopConfig {
  api_url: string;
  local_server_port: number;
  obs_host: string;
  obs_port: number;
  obs_password: string;
  minimize_to_tray: boolean;
  auto_check_updates: boolean;
}

export interface ServerStatus {
  running: boolean;
  port: number;
}

export interface ObsStatus {
  connected: boolean;
  host: string;
  port: number;
}

export const getToken = () => invoke<string | null>("get_token");
export const storeToken = (token: string) => invoke<null>("store_token", { token });
export const clearToken = () => invoke<null>("clear_token");
export const getConfig = () => invoke<DesktopConfig>("get_config");
export const getServerStatus = () => invoke<ServerStatus>("get_server_status");
export const getObsStatus = () => invoke<ObsStatus>("get_obs_status");
