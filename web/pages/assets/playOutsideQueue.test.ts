import { afterEach, describe, expect, it, vi } from "vitest";

// Each file fetch is answered by the test, in the order it chooses.
const fetches = vi.hoisted(() => [] as Array<{ id: string; answer: () => void }>);
vi.mock("../../audio/assetProxy", () => ({
  loadAssetUrl: (id: string) =>
    new Promise<string>((resolve) => fetches.push({ id, answer: () => resolve(`blob:${id}`) })),
}));

import { useAudioPlayerStore } from "../../audio/playerStore";
import { playOutsideQueue } from "./playOutsideQueue";

const store = useAudioPlayerStore;
const initial = store.getState();

afterEach(() => {
  store.setState(initial, true);
  fetches.length = 0;
});

describe("playOutsideQueue while files are fetched", () => {
  it.each([
    // presses, then the order in which their fetches answer (indexes into the presses)
    { label: "one press", presses: ["a"], answers: [0], starts: ["a"] },
    { label: "the same asset pressed twice", presses: ["a", "a"], answers: [0, 1], starts: ["a"] },
    { label: "the same asset twice, answered late first", presses: ["a", "a"], answers: [1, 0], starts: ["a"] },
    { label: "another asset chosen, answered in order", presses: ["a", "b"], answers: [0, 1], starts: ["b"] },
    { label: "another asset chosen, the first file arriving last", presses: ["a", "b"], answers: [1, 0], starts: ["b"] },
    { label: "back to the first", presses: ["a", "b", "a"], answers: [2, 1, 0], starts: ["a"] },
  ])("$label: starts $starts", async ({ presses, answers, starts }) => {
    const started: string[] = [];
    const start = store.getState().playOutsideQueue;
    store.setState({ playOutsideQueue: (id: string, src: string, t?: number) => (started.push(id), start(id, src, t)) });
    for (const id of presses) playOutsideQueue(id);
    for (const i of answers) {
      fetches[i].answer();
      await Promise.resolve();
      await Promise.resolve();
    }
    expect(started).toEqual(starts);
  });

  it("the start goes to the store with its file and start time", async () => {
    playOutsideQueue("a", 12);
    fetches[0].answer();
    await vi.waitFor(() => expect(store.getState().playingId).toBe("a"));
    expect(store.getState()).toMatchObject({ src: "blob:a", audioCurrentTime: 12, isPlayingState: true });
  });
});
