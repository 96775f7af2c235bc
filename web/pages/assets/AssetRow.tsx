import { Info } from "lucide-react";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import type { Asset } from "../../audio/assetLoader";
import { EntryTime } from "../../audio/EntryWaveform";
import { Tooltip, TooltipContent, TooltipTrigger } from "../../components/ui/tooltip";
import { AssetMenu, AudioWave, PlayButton, Thumbnail, TypeLabel, type AssetActions } from "./AssetParts";
import { typeStyle } from "./assetTypes";
import { formatFileSize, formatRelativeDate } from "./format";
import { useAudioEntry } from "../../audio/useAudioEntry";
import { playOutsideQueue } from "./playOutsideQueue";

/** One asset in the list view. */
export const AssetRow = memo(function AssetRow({ asset, actions }: { asset: Asset; actions: AssetActions }) {
  const { t } = useTranslation("assets");
  const audio = useAudioEntry(asset, playOutsideQueue);
  const isAudio = asset.type === "AUDIO";
  return (
    <div data-testid="asset-row" data-asset-id={asset.id} className="group flex items-center gap-3 p-3 hover:bg-accent/40">
      <div className="relative size-10 shrink-0 overflow-hidden rounded">
        <Thumbnail asset={asset} iconClassName="size-5" />
        {isAudio && (
          <div className="absolute inset-0 flex items-center justify-center data-[processing]:bg-black/60" data-processing={asset.processingStatus === "PROCESSING" || undefined}>
            <PlayButton
              processing={asset.processingStatus === "PROCESSING"}
              isLoaded={audio.isLoaded}
              playing={audio.playing}
              loading={audio.loading}
              onToggle={audio.onToggle}
              className="size-full"
              loadedClassName="bg-lime/60 text-black"
              idleClassName="bg-black/40 text-white hover:bg-black/20"
            />
          </div>
        )}
      </div>
      <div className="w-36 min-w-0 shrink-0 sm:w-44 md:w-52">
        <Tooltip>
          <TooltipTrigger render={<div className="truncate text-sm font-medium" />}>{asset.originalName}</TooltipTrigger>
          <TooltipContent className="max-w-64 break-all">{asset.originalName}</TooltipContent>
        </Tooltip>
        <div className="flex items-center gap-1 text-xs text-muted-foreground">
          <Tooltip>
            <TooltipTrigger render={<span className="inline-flex" />}>
              <Info className="size-3" />
            </TooltipTrigger>
            <TooltipContent>{formatFileSize(asset.size, t)}</TooltipContent>
          </Tooltip>
          <span>·</span>
          <span className="truncate">{formatRelativeDate(asset.createdAt, t)}</span>
        </div>
        {isAudio && <EntryTime loaded={audio.isLoaded} duration={audio.duration} className="font-mono text-xs text-muted-foreground tabular-nums" />}
      </div>
      <div className="min-w-0 flex-1">{isAudio && <AudioWave asset={asset} audio={audio} />}</div>
      <span className={`hidden shrink-0 rounded-full px-2 py-0.5 text-xs md:inline ${typeStyle(asset.type).tile}`}>
        <TypeLabel type={asset.type} />
      </span>
      <AssetMenu asset={asset} actions={actions} triggerClassName="size-8" />
    </div>
  );
});

