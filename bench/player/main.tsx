// The player page with 2,000 audio assets beside the player bar, as the frame
// mounts them, with one track playing from a served file. The runner reads the
// figures this page collects.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import i18next from "i18next";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { initReactI18next } from "react-i18next";
import type { Asset } from "../../web/audio/assetLoader";
import "./bench.css";
import { cardCommits } from "./CountingAudioCard";

const COUNT = 2000;

// The 100 ms sampling ticks: each is marked for the runner's trace, which counts
// all the main thread's work from one tick to the next (the frame it causes
// included); here, the callback with the render it starts (React renders store
// updates in a microtask queued before ours).
const scripts: number[] = [];
const realSetInterval = window.setInterval.bind(window);
window.setInterval = ((cb: () => void, ms?: number) => {
  if (ms !== 100) return realSetInterval(cb, ms);
  return realSetInterval(() => {
    console.timeStamp("player-tick");
    const t0 = performance.now();
    cb();
    queueMicrotask(() => scripts.push(performance.now() - t0));
  }, ms);
}) as typeof window.setInterval;

function assets(): Asset[] {
  let q = 11;
  const next = () => (q = (q * 9301 + 49297) % 233280) / 233280;
  const genres = ["Rock", "Pop", "Jazz", "Ambient", "Hip-Hop", "Electronic"];
  return Array.from({ length: COUNT }, (_, i) => ({
    id: `a${i}`,
    type: "AUDIO",
    originalName: `Track ${i}.wav`,
    size: 2_000_000,
    createdAt: "2024-05-01T10:00:00.000Z",
    processingStatus: "READY",
    genre: `${genres[i % genres.length]}, ${genres[(i * 7) % genres.length]}`,
    waveformData: JSON.stringify(Array.from({ length: 64 }, () => Math.round(15 + next() * 85))),
  }));
}

async function main() {
  await i18next.use(initReactI18next).init({ lng: "en", resources: {}, interpolation: { escapeValue: false } });
  const [{ PlayerPage }, { PlayerBar }, { useAudioPlayerStore }] = await Promise.all([
    import("../../web/pages/PlayerPage"),
    import("../../web/audio/PlayerBar"),
    import("../../web/audio/playerStore"),
  ]);
  const client = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity, retry: false } } });
  client.setQueryData(["assets", undefined], assets());
  client.setQueryData(["favorites"], new Set(["a3", "a7"]));
  client.setQueryData(["playlists"], []);

  const root = createRoot(document.getElementById("root")!);
  const t0 = performance.now();
  flushSync(() =>
    root.render(
      <QueryClientProvider client={client}>
        <div style={{ flex: 1, minHeight: 0 }}>
          <PlayerPage />
        </div>
        <PlayerBar />
      </QueryClientProvider>,
    ),
  );
  const mounted = performance.now() - t0;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const firstFrame = performance.now() - t0;

  const figures = { mounted, firstFrame, cards: document.querySelectorAll('[data-testid="audio-card"]').length };
  Object.assign(window, {
    __bench: {
      figures,
      scripts,
      cardCommits,
      play: (id: string) => useAudioPlayerStore.getState().playAsset(id),
      position: () => (document.querySelector("audio") as HTMLAudioElement).currentTime,
    },
  });
}
void main();
