import { useEffect } from "react";
import type { Asset } from "../../audio/assetLoader";
import { loadAssetUrl, retainAssetUrl } from "../../audio/assetProxy";
import { useAudioPlayerStore } from "../../audio/playerStore";

const probing = new Set<string>();

/** Learns an audio file's duration from a detached audio object; the file is held meanwhile. */
export async function probeDuration(id: string, makeAudio: () => HTMLAudioElement = () => new Audio()): Promise<void> {
  if (probing.has(id)) return;
  probing.add(id);
  const release = retainAssetUrl(id);
  const done = () => {
    probing.delete(id);
    release();
  };
  try {
    const url = await loadAssetUrl(id);
    if (!url) return done();
    const audio = makeAudio();
    audio.preload = "metadata";
    audio.addEventListener(
      "loadedmetadata",
      () => {
        const d = audio.duration;
        if (Number.isFinite(d) && d > 0) useAudioPlayerStore.getState().setAudioDuration((m) => (m[id] === d ? m : { ...m, [id]: d }));
        done();
      },
      { once: true },
    );
    audio.addEventListener("error", done, { once: true });
    audio.src = url;
  } catch {
    done();
  }
}

/**
 * Whenever the list changes, every audio asset whose duration is not known yet
 * is probed; one that is already being probed is not probed twice.
 */
export function useDurationProbes(assets: readonly Asset[] | undefined) {
  useEffect(() => {
    if (!assets) return;
    const known = useAudioPlayerStore.getState().audioDuration;
    for (const a of assets) if (a.type === "AUDIO" && known[a.id] === undefined) void probeDuration(a.id);
  }, [assets]);
}
