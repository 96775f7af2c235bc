// Opens an address in the system browser. Loaded on first use (import());
// it takes the command call from the main bundle.
import { invoke } from "./core";

export async function open(url: string): Promise<void> {
  await invoke("plugin:shell|open", { url });
}
