import { describe, expect, it } from "vitest";
import type { Asset } from "./assetLoader";
import { allGenres, filterAudio, genreParts } from "./library";

const asset = (id: string, originalName: string, genre?: string, type = "AUDIO"): Asset => ({
  id, type, originalName, genre, size: 1, createdAt: "", processingStatus: "READY",
});

describe("genres", () => {
  it("splits at commas, trims and drops empty parts, keeping the text's order", () => {
    expect(genreParts("Rock, Hard Rock,, Pop,")).toEqual(["Rock", "Hard Rock", "Pop"]);
    expect(genreParts(" , ,")).toEqual([]);
    expect(genreParts(undefined)).toEqual([]);
  });

  it("lists every distinct genre once, sorted by code units", () => {
    expect(allGenres([asset("a", "a", "Rock, Hard Rock,, Pop,"), asset("b", "b", "rock,Pop"), asset("c", "c")])).toEqual([
      "Hard Rock",
      "Pop",
      "Rock",
      "rock",
    ]);
  });
});

describe("filterAudio", () => {
  const list = [
    asset("1", "Rock Anthem", "Rock"),
    asset("2", "Hard rock live", "Hard Rock"),
    asset("3", "Rockabilly", "Pop"),
    asset("4", "Quiet", undefined),
    asset("5", "Rock photo", "Rock", "IMAGE"),
  ];
  it.each<[string, { search?: string; genre?: string; favoritesOnly?: boolean }, Set<string> | undefined, string[]]>([
    ["only audio assets, in the backend's order", {}, undefined, ["1", "2", "3", "4"]],
    ["a search of spaces shows everything", { search: "   " }, undefined, ["1", "2", "3", "4"]],
    ["the search is case-blind and keeps its spaces", { search: "ROCK " }, undefined, ["1", "2"]],
    ["a genre keeps assets whose genre text contains it", { genre: "Rock" }, undefined, ["1", "2"]],
    ["the genre test is case-sensitive; no genre is dropped", { genre: "rock" }, undefined, []],
    ["favourites only", { favoritesOnly: true }, new Set(["3", "5"]), ["3"]],
    ["favourites only before the favourites arrived filters nothing", { favoritesOnly: true }, undefined, ["1", "2", "3", "4"]],
    ["the filters combine", { search: "rock", genre: "Rock", favoritesOnly: true }, new Set(["2"]), ["2"]],
  ])("%s", (_label, f, favorites, ids) => {
    const shown = filterAudio(list, { search: "", genre: "all", favoritesOnly: false, ...f }, favorites);
    expect(shown.map((a) => a.id)).toEqual(ids);
  });
});
