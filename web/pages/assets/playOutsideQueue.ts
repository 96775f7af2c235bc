import { loadAssetUrl } from "../../audio/assetProxy";
import { useAudioPlayerStore } from "../../audio/playerStore";

// Presses are numbered: only the newest one starts its asset once its file is in.
let latestPress = 0;

/** The assets page plays an asset outside the queue (the queue goes on after it), from its loaded file. */
export function playOutsideQueue(id: string, startTime = 0): void {
  const press = ++latestPress;
  void loadAssetUrl(id).then((url) => {
    // A press made while this file was fetched decides: a second press on the same
    // asset starts it once, and a file that arrives after a later choice's never
    // takes its place.
    if (press !== latestPress) return;
    useAudioPlayerStore.getState().playOutsideQueue(id, url ?? "", startTime);
  });
}
