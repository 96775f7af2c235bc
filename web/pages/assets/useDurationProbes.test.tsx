import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const files = vi.hoisted(() => ({ holds: new Map<string, number>(), failing: new Set<string>() }));
vi.mock("../../audio/assetProxy", () => ({
  getAssetUrl: (id: string) => `https://backend.test/api/assets/${id}/file`,
  loadAssetUrl: (id: string) => Promise.resolve(`blob:${id}`),
  retainAssetUrl: (id: string) => {
    files.holds.set(id, (files.holds.get(id) ?? 0) + 1);
    return () => files.holds.set(id, (files.holds.get(id) ?? 0) - 1);
  },
}));

import type { Asset } from "../../audio/assetLoader";
import { useAudioPlayerStore } from "../../audio/playerStore";
import { useDurationProbes } from "./useDurationProbes";

const store = useAudioPlayerStore;
const initial = store.getState();
const asset = (id: string, type = "AUDIO"): Asset => ({ id, type, originalName: id, size: 1, createdAt: "", processingStatus: "READY" });

/** The detached audio objects the probes made, by the file they were pointed at. */
let probes: Map<string, FakeAudio[]>;
class FakeAudio extends EventTarget {
  preload = "";
  duration = Number.NaN;
  #src = "";
  get src() {
    return this.#src;
  }
  set src(url: string) {
    this.#src = url;
    const id = url.replace("blob:", "");
    probes.set(id, [...(probes.get(id) ?? []), this]);
  }
  /** The media side: the file's metadata arrives, or the file fails. */
  answer(duration: number) {
    this.duration = duration;
    this.dispatchEvent(new Event("loadedmetadata"));
  }
  fail() {
    this.dispatchEvent(new Event("error"));
  }
}

const settle = () => act(async () => undefined);
const probe = (id: string) => probes.get(id)?.at(-1);

beforeEach(() => {
  store.setState(initial, true);
  probes = new Map();
  files.holds.clear();
  vi.stubGlobal("Audio", FakeAudio);
});
afterEach(() => vi.unstubAllGlobals());

describe("useDurationProbes", () => {
  it("learns each audio asset's duration from its loaded file, holding the file only meanwhile", async () => {
    renderHook(() => useDurationProbes([asset("a"), asset("i", "IMAGE"), asset("b")]));
    await settle();
    expect([...probes.keys()]).toEqual(["a", "b"]);
    expect(probe("a")!.preload).toBe("metadata");
    expect(files.holds.get("a")).toBe(1);
    act(() => probe("a")!.answer(42.5));
    act(() => probe("b")!.answer(3));
    expect(store.getState().audioDuration).toEqual({ a: 42.5, b: 3 });
    expect(files.holds).toEqual(new Map([["a", 0], ["b", 0]]));
  });

  it("probes again on a change of the list only what is neither known nor being probed", async () => {
    store.setState({ audioDuration: { a: 10 } });
    const { rerender } = renderHook(({ list }) => useDurationProbes(list), { initialProps: { list: [asset("a"), asset("b")] } });
    await settle();
    rerender({ list: [asset("a"), asset("b"), asset("c")] });
    await settle();
    expect([...probes].map(([id, made]) => [id, made.length])).toEqual([["b", 1], ["c", 1]]);
    act(() => ["b", "c"].forEach((id) => probe(id)!.answer(1)));
  });

  it("a file that fails leaves the duration unlearned and lets go of it; the next change of the list tries again", async () => {
    const { rerender } = renderHook(({ list }) => useDurationProbes(list), { initialProps: { list: [asset("a")] } });
    await settle();
    act(() => probe("a")!.fail());
    expect(store.getState().audioDuration).toEqual({});
    expect(files.holds.get("a")).toBe(0);
    rerender({ list: [asset("a")] });
    await settle();
    expect(probes.get("a")).toHaveLength(2);
    act(() => probe("a")!.answer(7));
    expect(store.getState().audioDuration).toEqual({ a: 7 });
  });
});
