import { getAssetUrl } from "../../audio/assetProxy";
import { useAudioPlayerStore } from "../../audio/playerStore";

/**
 * The assets page plays an asset outside the queue (the queue goes on after it).
 * The choice is the store's at once, as everywhere: the player silences the old
 * track, fetches the file and shows that it loads, and a second press meanwhile
 * acts on this asset.
 */
export function playOutsideQueue(id: string, startTime = 0): void {
  useAudioPlayerStore.getState().playOutsideQueue(id, getAssetUrl(id), startTime);
}
