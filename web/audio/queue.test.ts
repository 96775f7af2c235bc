import { describe, expect, it } from "vitest";
import { entryAt, filterQueue, moveQueueItem, nextStep, previousStep, removeFromQueue, type RepeatMode, type Step } from "./queue";

const abc = ["a", "b", "c"];
const fixed = (r: number) => () => r;

describe("next and previous", () => {
  it.each<[string, string[], number, RepeatMode, boolean, number, Step]>([
    ["off: the next entry", abc, 1, "off", false, 0, { play: 2 }],
    ["off: the end stops", abc, 2, "off", false, 0, { stop: true }],
    ["all: the end wraps to the first", abc, 2, "all", false, 0, { play: 0 }],
    ["one: the same entry again", abc, 1, "one", false, 0, { play: 1 }],
    ["a one-entry queue with all plays it again", ["a"], 0, "all", false, 0, { play: 0 }],
    ["an empty queue stops", [], 0, "all", false, 0, { stop: true }],
    ["shuffle picks a random position, even at the end with off", abc, 2, "off", true, 0.99, { play: 2 }],
    ["shuffle may pick the first", abc, 2, "off", true, 0, { play: 0 }],
    ["an index past the end counts as the end: off stops", ["a", "b"], 5, "off", false, 0, { stop: true }],
    ["an index past the end counts as the end: all wraps", ["a", "b"], 5, "all", false, 0, { play: 0 }],
    ["an index past the end with one: nothing to repeat, stops", ["a", "b"], 5, "one", false, 0, { stop: true }],
  ])("next, %s", (_label, queue, queueIndex, repeat, shuffle, r, expected) => {
    expect(nextStep({ queue, queueIndex }, repeat, shuffle, fixed(r))).toEqual(expected);
  });

  it.each<[string, string[], number, RepeatMode, boolean, number, Step]>([
    ["off: the entry before", abc, 1, "off", false, 0, { play: 0 }],
    ["off: at the start nothing happens", abc, 0, "off", false, 0, null],
    ["all: the start wraps to the last", abc, 0, "all", false, 0, { play: 2 }],
    ["one: the same entry again", abc, 1, "one", false, 0, { play: 1 }],
    ["an empty queue: nothing", [], 0, "all", false, 0, null],
    ["shuffle picks a random position", abc, 0, "off", true, 0.5, { play: 1 }],
    ["an index past the end: the last entry", ["a", "b"], 5, "off", false, 0, { play: 1 }],
    ["an index past the end with one: the last entry", ["a", "b"], 5, "one", false, 0, { play: 1 }],
  ])("previous, %s", (_label, queue, queueIndex, repeat, shuffle, r, expected) => {
    expect(previousStep({ queue, queueIndex }, repeat, shuffle, fixed(r))).toEqual(expected);
  });
});

describe("queue edits", () => {
  it.each<[string, string[], number, string, { queue: string[]; queueIndex: number } | null]>([
    ["the current entry: the one after moves in", abc, 1, "b", { queue: ["a", "c"], queueIndex: 1 }],
    ["an entry before the current one", abc, 1, "a", { queue: ["b", "c"], queueIndex: 0 }],
    ["an entry after the current one", abc, 1, "c", { queue: ["a", "b"], queueIndex: 1 }],
    ["the current last entry: the new last one", abc, 2, "c", { queue: ["a", "b"], queueIndex: 1 }],
    ["every occurrence goes; the index keeps its track", ["a", "b", "a", "c"], 3, "a", { queue: ["b", "c"], queueIndex: 1 }],
    ["a current duplicate goes: the one in its place", ["a", "b", "a"], 2, "a", { queue: ["b"], queueIndex: 0 }],
    ["the only entry", ["a"], 0, "a", { queue: [], queueIndex: 0 }],
    ["an id not queued", abc, 1, "x", null],
  ])("remove, %s", (_label, queue, queueIndex, id, expected) => {
    expect(removeFromQueue({ queue, queueIndex }, id)).toEqual(expected);
  });

  const abcd = ["a", "b", "c", "d"];
  it.each<[number, number, number, { queue: string[]; queueIndex: number } | null]>([
    [0, 3, 1, { queue: ["b", "c", "d", "a"], queueIndex: 0 }],
    [1, 3, 1, { queue: ["a", "c", "d", "b"], queueIndex: 3 }],
    [3, 0, 1, { queue: ["d", "a", "b", "c"], queueIndex: 2 }],
    [2, 3, 1, { queue: ["a", "b", "d", "c"], queueIndex: 1 }],
    [1, 1, 1, null],
    [-1, 2, 1, null],
    [0, 4, 1, null],
  ])("move %i → %i with index %i", (from, to, queueIndex, expected) => {
    expect(moveQueueItem({ queue: abcd, queueIndex }, from, to)).toEqual(expected);
  });

  it.each<[string, string[], number, string[], { queue: string[]; queueIndex: number } | null]>([
    ["nothing to drop changes nothing", abc, 1, ["a", "b", "c"], null],
    ["the current entry stays current", abc, 2, ["b", "c"], { queue: ["b", "c"], queueIndex: 1 }],
    ["a dropped current entry: the one in its place", abc, 1, ["a", "c"], { queue: ["a", "c"], queueIndex: 1 }],
    ["a dropped current last entry: the new last one", abc, 2, ["a"], { queue: ["a"], queueIndex: 0 }],
    ["everything dropped", abc, 2, [], { queue: [], queueIndex: 0 }],
  ])("filter, %s", (_label, queue, queueIndex, available, expected) => {
    expect(filterQueue({ queue, queueIndex }, new Set(available))).toEqual(expected);
  });

  it.each<[string[], number, { id: string; index: number } | null]>([
    [abc, 1, { id: "b", index: 1 }],
    [abc, 7, { id: "c", index: 2 }],
    [[], 0, null],
  ])("entryAt(%j, %i)", (queue, index, expected) => {
    expect(entryAt(queue, index)).toEqual(expected);
  });
});
