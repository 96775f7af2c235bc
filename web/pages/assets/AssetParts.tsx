import { Download, EllipsisVertical, Image, LoaderCircle, Pause, Play, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { Asset } from "../../audio/assetLoader";
import { useAssetFileUrl } from "../../audio/assetProxy";
import { Button } from "../../components/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../../components/ui/dropdown-menu";
import { mergeClasses } from "../../components/ui/mergeClasses";
import { Tooltip, TooltipContent, TooltipTrigger } from "../../components/ui/tooltip";
import { EntryWaveform } from "../../audio/EntryWaveform";
import { thumbnailId, typeStyle } from "./assetTypes";
import type { AudioEntry } from "../../audio/useAudioEntry";

/** What an entry of the assets page can do; the page owns the state behind it. */
export interface AssetActions {
  /** The Control key is held: replacing an existing cover takes it. */
  ctrlHeld: boolean;
  deleting: boolean;
  onCover: (id: string) => void;
  onDownload: (asset: Asset) => void;
  onDelete: (id: string) => void;
}

/** The asset's picture (covering its box), or its type tile. */
export function Thumbnail({ asset, iconClassName, className }: { asset: Asset; iconClassName: string; className?: string }) {
  const url = useAssetFileUrl(thumbnailId(asset));
  const style = typeStyle(asset.type);
  const Icon = style.icon;
  return url ? (
    <img src={url} alt={asset.originalName} loading="lazy" className={mergeClasses("size-full object-cover", className)} />
  ) : (
    <div className={mergeClasses("flex size-full items-center justify-center", style.tile, className)}>
      <Icon className={mergeClasses(style.colour, iconClassName)} />
    </div>
  );
}

export function TypeLabel({ type, className }: { type: string; className?: string }) {
  const { t } = useTranslation("assets");
  const style = typeStyle(type);
  return <span className={mergeClasses(style.colour, className)}>{t(style.labelKey)}</span>;
}

/**
 * The play button of an audio asset, or a spinner while the backend still
 * processes it. While its file is on the way to the player it spins too, and a
 * press keeps it from starting.
 */
export function PlayButton({
  processing,
  isLoaded,
  playing,
  loading = false,
  disabled = false,
  onToggle,
  className,
  loadedClassName,
  idleClassName,
}: {
  processing: boolean;
  isLoaded: boolean;
  playing: boolean;
  loading?: boolean;
  disabled?: boolean;
  onToggle: () => void;
  className?: string;
  loadedClassName: string;
  idleClassName: string;
}) {
  const { t } = useTranslation("assets");
  if (processing) return <LoaderCircle data-testid="asset-processing" className="size-5 animate-spin text-white" />;
  const label = t(playing || loading ? "pause" : "play");
  return (
    <Tooltip>
      <TooltipTrigger
        render={
          <button
            type="button"
            data-testid="asset-play"
            aria-label={label}
            aria-pressed={playing || loading}
            aria-busy={loading || undefined}
            disabled={disabled}
            className={mergeClasses(
              "flex items-center justify-center disabled:pointer-events-none disabled:opacity-40",
              isLoaded ? loadedClassName : idleClassName,
              className,
            )}
            onClick={onToggle}
          />
        }
      >
        {loading ? (
          <LoaderCircle data-testid="asset-play-loading" className="size-4 animate-spin" />
        ) : playing ? (
          <Pause className="size-4" />
        ) : (
          <Play className="size-4" />
        )}
      </TooltipTrigger>
      <TooltipContent>{label}</TooltipContent>
    </Tooltip>
  );
}

export function AssetMenu({ asset, actions, triggerClassName }: { asset: Asset; actions: AssetActions; triggerClassName?: string }) {
  const { t } = useTranslation("assets");
  const hasCover = !!asset.coverAssetId;
  return (
    <DropdownMenu>
      <DropdownMenuTrigger
        render={<Button variant="ghost" size="icon" data-testid="asset-menu" aria-label={t("actions")} className={triggerClassName} />}
      >
        <EllipsisVertical />
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="w-auto min-w-[180px]">
        {asset.type === "AUDIO" && (
          <DropdownMenuItem disabled={hasCover && !actions.ctrlHeld} onClick={() => actions.onCover(asset.id)}>
            <Image />
            {t(hasCover ? "replaceCover" : "uploadCover")}
          </DropdownMenuItem>
        )}
        <DropdownMenuItem onClick={() => actions.onDownload(asset)}>
          <Download />
          {t("download")}
        </DropdownMenuItem>
        <DropdownMenuItem variant="destructive" disabled={actions.deleting} onClick={() => actions.onDelete(asset.id)}>
          <Trash2 />
          {t("delete")}
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

/** An audio asset's waveform, or the processing note while the backend still works on it. */
export function AudioWave({ asset, audio }: { asset: Asset; audio: AudioEntry }) {
  const { t } = useTranslation("assets");
  if (asset.processingStatus === "PROCESSING") {
    return (
      <div className="flex items-center gap-2 text-sm text-muted-foreground">
        <LoaderCircle className="size-4 animate-spin" />
        {t("processingAudio")}
      </div>
    );
  }
  return (
    <EntryWaveform
      loaded={audio.isLoaded}
      assetId={asset.id}
      waveformData={audio.waveformData}
      isPlaying={audio.playing}
      duration={audio.duration}
      onSeek={audio.onSeek}
    />
  );
}
