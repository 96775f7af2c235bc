import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../../audio/assetProxy", () => ({ getAssetUrl: (id: string) => `url:${id}` }));

import { useAudioPlayerStore } from "../../audio/playerStore";
import { playOutsideQueue } from "./playOutsideQueue";

const store = useAudioPlayerStore;
const initial = store.getState();

afterEach(() => store.setState(initial, true));

// The player fetches the file and tells when it is in (see the engine's tests); a
// press only makes the choice, at once, so a later press acts on it.
describe("playOutsideQueue", () => {
  it("chooses the asset at once, from its start time, and leaves the queue alone", () => {
    store.getState().playPlaylist(["q1", "q2"], 1);
    playOutsideQueue("a", 12);
    expect(store.getState()).toMatchObject({
      playingId: "a",
      src: "url:a",
      audioCurrentTime: 12,
      isPlayingState: true,
      playRequest: { id: "a", startTime: 12 },
      queue: ["q1", "q2"],
      queueIndex: 1,
    });
  });

  it.each([
    { presses: ["a", "b"], chosen: "b" },
    { presses: ["a", "b", "a"], chosen: "a" },
  ])("presses on $presses: the last one is chosen, whatever files arrive later", ({ presses, chosen }) => {
    for (const id of presses) playOutsideQueue(id);
    expect(store.getState()).toMatchObject({ playingId: chosen, playRequest: { id: chosen } });
  });
});
