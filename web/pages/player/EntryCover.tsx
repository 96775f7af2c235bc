import { LoaderCircle, Pause, Play } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { Asset } from "../../audio/assetLoader";
import { CoverTile } from "../../audio/CoverTile";
import type { AudioEntry } from "../../audio/useAudioEntry";
import { formatTime } from "../../audio/waveformMath";
import { mergeClasses } from "../../components/ui/mergeClasses";

const LOOK = {
  card: {
    box: "aspect-square rounded-lg",
    icon: "size-10",
    badge: "top-2 left-2 rounded px-1.5 py-0.5 text-[10px]",
  },
  row: {
    box: "size-10 shrink-0 rounded",
    icon: "size-4",
    badge: "right-0 bottom-0 rounded-tl px-0.5 text-[8px]",
  },
};

/**
 * A library entry's cover (its image, or the lime tile), its duration badge and
 * its play button over the whole cover; a card shows the button on hover, a row
 * also while the entry is the loaded one. `children` go on the cover too.
 */
export function EntryCover({
  asset,
  entry,
  look,
  children,
}: {
  asset: Asset;
  entry: AudioEntry;
  look: "card" | "row";
  children?: ReactNode;
}) {
  const { t } = useTranslation("player");
  const style = LOOK[look];
  // While its file is on the way the entry spins; a press keeps it from starting.
  const Icon = entry.loading ? LoaderCircle : entry.playing ? Pause : Play;
  const iconClass = entry.loading ? "animate-spin" : undefined;
  return (
    <div className={mergeClasses("relative overflow-hidden bg-muted", style.box)}>
      <CoverTile coverAssetId={asset.coverAssetId} alt={asset.originalName} className="size-full rounded-none" iconClassName={style.icon} />
      <span className={mergeClasses("absolute bg-black/60 font-mono text-white", style.badge)}>{formatTime(entry.duration ?? 0)}</span>
      <button
        type="button"
        data-testid="entry-play"
        aria-label={t(entry.playing || entry.loading ? "pause" : "play")}
        aria-pressed={entry.playing || entry.loading}
        aria-busy={entry.loading || undefined}
        className={mergeClasses(
          "absolute inset-0 z-10 flex items-center justify-center",
          look === "row" && entry.isLoaded
            ? "bg-lime/60 text-black"
            : "bg-black/40 text-white opacity-0 transition-opacity group-hover:opacity-100 focus-visible:opacity-100",
        )}
        onClick={entry.onToggle}
      >
        {look === "card" ? (
          <span className="flex size-10 items-center justify-center rounded-full bg-lime text-black">
            <Icon className={mergeClasses("size-5", iconClass)} />
          </span>
        ) : (
          <Icon className={mergeClasses("size-4", iconClass)} />
        )}
      </button>
      {children}
    </div>
  );
}
