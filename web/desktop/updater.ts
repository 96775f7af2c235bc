// The release check and install. Loaded on first use (import()); it takes the
// command call and the resource and channel classes from the main bundle.
import { invoke } from "./core";
import { Channel, Resource } from "./resources";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

interface UpdateMetadata {
  rid: number;
  available: boolean;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson: Record<string, unknown>;
}

/** A release newer than the running program; holds a native handle. */
export class Update extends Resource {
  readonly available: boolean;
  readonly currentVersion: string;
  readonly version: string;
  readonly date?: string;
  readonly body?: string;
  readonly rawJson: Record<string, unknown>;

  constructor(metadata: UpdateMetadata) {
    super(metadata.rid);
    this.available = metadata.available;
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date ?? undefined;
    this.body = metadata.body ?? undefined;
    this.rawJson = metadata.rawJson;
  }

  /** Downloads, verifies and installs the release; the program then restarts. */
  async downloadAndInstall(onEvent?: (progress: DownloadEvent) => void): Promise<void> {
    const channel = onEvent ? new Channel<DownloadEvent>(onEvent) : null;
    try {
      await invoke("plugin:updater|download_and_install", { rid: this.rid, onEvent: channel?.id ?? null });
    } finally {
      await channel?.close();
    }
  }
}

/** Asks the release endpoint; null when there is nothing newer to install. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("plugin:updater|check", {});
  return metadata ? new Update(metadata) : null;
}
