import { memo } from "react";
import { useTranslation } from "react-i18next";
import type { Asset } from "../../audio/assetLoader";
import { EntryTime } from "../../audio/EntryWaveform";
import { mergeClasses } from "../../components/ui/mergeClasses";
import { AssetMenu, AudioWave, PlayButton, Thumbnail, TypeLabel, type AssetActions } from "./AssetParts";
import { typeStyle } from "./assetTypes";
import { formatFileSize, formatRelativeDate } from "./format";
import { useAudioEntry } from "../../audio/useAudioEntry";
import { playOutsideQueue } from "./playOutsideQueue";

/** One asset in the grid view. */
export const AssetCard = memo(function AssetCard({ asset, actions }: { asset: Asset; actions: AssetActions }) {
  const { t } = useTranslation("assets");
  const audio = useAudioEntry(asset, playOutsideQueue);
  const isAudio = asset.type === "AUDIO";
  const processing = asset.processingStatus === "PROCESSING";
  const Icon = typeStyle(asset.type).icon;
  return (
    <div data-testid="asset-card" data-asset-id={asset.id} className="group overflow-hidden rounded-xl border bg-card">
      <div className="relative aspect-square bg-muted">
        <Thumbnail asset={asset} iconClassName="size-12" />
        {isAudio && (
          <div className="absolute inset-0 flex items-center justify-center bg-black/40 opacity-0 transition-opacity group-hover:opacity-100 focus-within:opacity-100">
            {processing ? (
              <div className="flex size-12 items-center justify-center rounded-full bg-white/20">
                <PlayButton processing isLoaded={false} playing={false} onToggle={() => undefined} loadedClassName="" idleClassName="" />
              </div>
            ) : (
              <PlayButton
                processing={false}
                isLoaded={audio.isLoaded}
                playing={audio.playing}
                loading={audio.loading}
                disabled={asset.processingStatus !== "READY"}
                onToggle={audio.onToggle}
                className="size-12 rounded-full"
                loadedClassName="bg-lime/90 text-black"
                idleClassName="bg-white/90 text-black"
              />
            )}
          </div>
        )}
        <div className="absolute top-2 right-2 opacity-0 group-hover:opacity-100 focus-within:opacity-100">
          <AssetMenu asset={asset} actions={actions} triggerClassName="size-8 bg-black/70" />
        </div>
      </div>
      <div className="space-y-2 p-4">
        <div className="truncate text-sm font-medium" title={asset.originalName}>
          {asset.originalName}
        </div>
        <div className="text-xs text-muted-foreground">
          {formatFileSize(asset.size, t)} · {formatRelativeDate(asset.createdAt, t)}
        </div>
        {isAudio && (
          <>
            <AudioWave asset={asset} audio={audio} />
            <EntryTime loaded={audio.isLoaded} duration={audio.duration} className="text-right font-mono text-xs text-muted-foreground tabular-nums" />
          </>
        )}
        <div className={mergeClasses("flex items-center gap-1.5 text-xs", typeStyle(asset.type).colour)}>
          <Icon className="size-4" />
          <TypeLabel type={asset.type} />
        </div>
      </div>
    </div>
  );
});
