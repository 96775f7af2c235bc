// Placeholder until the updater client lands.
import { invoke } from "./core";

export interface Update {
  available: boolean;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson: Record<string, unknown>;
  downloadAndInstall(): Promise<void>;
}

export async function check(): Promise<Update | null> {
  const found = await invoke<Omit<Update, "downloadAndInstall"> | null>("plugin:updater|check", {});
  if (!found) return null;
  return { ...found, downloadAndInstall: () => invoke("plugin:updater|download_and_install", {}) };
}
