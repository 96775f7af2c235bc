import { loadAssetUrl } from "../../audio/assetProxy";
import { useAudioPlayerStore } from "../../audio/playerStore";

/** The assets page plays an asset outside the queue (the queue goes on after it), from its loaded file. */
export function playOutsideQueue(id: string, startTime = 0): void {
  void loadAssetUrl(id).then((url) => useAudioPlayerStore.getState().playOutsideQueue(id, url ?? "", startTime));
}
