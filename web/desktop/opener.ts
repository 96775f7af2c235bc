// Placeholder until the shell opener client lands.
import { invoke, isDesktop } from "./core";

export async function open(url: string): Promise<void> {
  if (isDesktop()) await invoke("plugin:shell|open", { path: url });
  else window.open(url, "_blank");
}
