// Typed calls of the program's seventeen native commands.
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

/** set_config's argument: each field optional; null or absent leaves it as it is. */
export type ConfigPayload = { [K in keyof DesktopConfig]?: DesktopConfig[K] | null };

export interface ServerStatus {
  running: boolean;
  port: number;
}

export interface ObsStatus {
  connected: boolean;
  host: string;
  port: number;
}

export interface ObsConnectPayload {
  host: string;
  port: number;
  password: string;
}

export interface AudioSessionPayload {
  playing_id: string | null;
  audio_current_time: number;
  queue: string[];
  queue_index: number;
  volume: number;
  is_muted: boolean;
  is_playing_state: boolean;
  repeat_mode: string;
  shuffle: boolean;
  timestamp: number;
}

export interface PlayerSettingsPayload {
  resume_playback_on_startup: boolean;
  auto_play_on_resume: boolean;
  restore_queue_on_startup: boolean;
}

export const getConfig = () => invoke<DesktopConfig>("get_config");
export const setConfig = (payload: ConfigPayload) => invoke<null>("set_config", { payload });

export const getToken = () => invoke<string | null>("get_token");
export const storeToken = (token: string) => invoke<null>("store_token", { token });
export const clearToken = () => invoke<null>("clear_token");

export const loadAudioSession = () => invoke<AudioSessionPayload | null>("load_audio_session");
export const storeAudioSession = (payload: AudioSessionPayload) => invoke<null>("store_audio_session", { payload });
export const loadPlayerSettings = () => invoke<PlayerSettingsPayload | null>("load_player_settings");
export const storePlayerSettings = (payload: PlayerSettingsPayload) =>
  invoke<null>("store_player_settings", { payload });

export const getServerStatus = () => invoke<ServerStatus>("get_server_status");
export const startServer = () => invoke<ServerStatus>("start_server");
export const stopServer = () => invoke<ServerStatus>("stop_server");

export const getObsStatus = () => invoke<ObsStatus>("get_obs_status");
export const connectObs = (payload: ObsConnectPayload) => invoke<null>("connect_obs", { payload });
export const disconnectObs = () => invoke<null>("disconnect_obs");
export const getObsScenes = () => invoke<string[]>("get_obs_scenes");
export const setObsScene = (sceneName: string) => invoke<null>("set_obs_scene", { sceneName });
