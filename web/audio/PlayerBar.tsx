import {
  EllipsisVertical,
  Heart,
  ListEnd,
  ListPlus,
  LoaderCircle,
  Music,
  Pause,
  Play,
  Repeat,
  Repeat1,
  Shuffle,
  SkipBack,
  SkipForward,
  Volume2,
  VolumeX,
} from "lucide-react";
import { useMemo, type CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../components/ui/deferred-menu";
import { mergeClasses } from "../components/ui/mergeClasses";
import { useAssetFileUrl } from "./assetProxy";
import { useAudioPlayerStore } from "./playerStore";
import { TipButton } from "./TipButton";
import { useAssets, useFavorites, useToggleFavorite } from "./useAssets";
import { useProgressFeed } from "./EntryWaveform";
import { PlayerTime } from "./PlayerTime";
import { usePlayerEngine } from "./usePlayerEngine";
import { useAddToPlaylist, usePlaylists } from "./usePlaylists";
import { Waveform } from "./Waveform";
import { parseWaveformData } from "./waveformMath";

const store = useAudioPlayerStore;

function PlayerWaveform({ waveformData, onSeek }: { waveformData?: string; onSeek: (fraction: number) => void }) {
  const playingId = store((s) => s.playingId);
  const isPlaying = store((s) => s.isPlayingState);
  const duration = store((s) => (s.playingId ? s.audioDuration[s.playingId] : undefined));
  // The position moves the waveform's layers itself: the 100 ms updates draw no component.
  const progress = useProgressFeed(playingId ?? "");
  const data = useMemo(() => parseWaveformData(waveformData), [waveformData]);
  if (!playingId) return <div className="h-8 w-full rounded bg-muted/50" />;
  return <Waveform assetId={playingId} waveformData={data} progress={progress} isPlaying={isPlaying} duration={duration} onSeek={onSeek} />;
}

/** The loaded track's time, or, while its file is on the way, that it loads (nothing sounds meanwhile). */
function TrackTime() {
  const { t } = useTranslation("common");
  const loading = store((s) => s.loadingTrack);
  if (!loading) return <PlayerTime />;
  return (
    <div data-testid="player-loading" role="status" className="flex items-center gap-1 text-xs text-muted-foreground">
      <LoaderCircle className="size-3 animate-spin" />
      {t("loading")}
    </div>
  );
}

/** The audio player: the application's one audio element and its controls, under every screen. */
export function PlayerBar() {
  const { t } = useTranslation("player");
  const { data: assets } = useAssets();
  const { data: favorites } = useFavorites();
  const { data: playlists } = usePlaylists();
  const toggleFavorite = useToggleFavorite();
  const addToPlaylist = useAddToPlaylist();
  const { audioRef, elementEvents, togglePlay, seek, changeVolume, toggleMute } = usePlayerEngine(assets);

  const playingId = store((s) => s.playingId);
  const isPlaying = store((s) => s.isPlayingState);
  const shuffle = store((s) => s.shuffle);
  const repeatMode = store((s) => s.repeatMode);
  const showQueuePanel = store((s) => s.showQueuePanel);
  const volume = store((s) => s.volume);
  const isMuted = store((s) => s.isMuted);
  const { previousTrack, nextTrack, toggleShuffle, toggleRepeat, toggleQueuePanel } = store.getState();

  const current = useMemo(() => (playingId ? assets?.find((a) => a.id === playingId) : undefined), [assets, playingId]);
  const cover = useAssetFileUrl(current?.coverAssetId);
  const favorite = !!current && !!favorites?.has(current.id);
  const favoriteLabel = t(favorite ? "removeFavorite" : "addFavorite");
  const shuffleLabel = t(shuffle ? "shuffleOn" : "shuffleOff");
  const repeatLabel = t(repeatMode === "one" ? "repeatOne" : repeatMode === "all" ? "repeatAll" : "repeatOff");
  const RepeatIcon = repeatMode === "one" ? Repeat1 : Repeat;
  const silent = isMuted || volume === 0;
  const onFavorite = () => current && toggleFavorite.mutate(current.id);

  return (
    <div data-testid="player-bar" className="relative z-50 flex h-16 shrink-0 items-center gap-3 border-t bg-card px-4">
      <audio ref={audioRef} preload="auto" {...elementEvents} />

      <div className="flex w-52 shrink-0 items-center gap-3">
        {cover ? (
          <img src={cover} alt={current?.originalName ?? ""} className="size-10 shrink-0 rounded object-cover" />
        ) : (
          <div className="flex size-10 shrink-0 items-center justify-center rounded bg-muted">
            <Music className="size-4 text-muted-foreground" />
          </div>
        )}
        <div className="min-w-0">
          <div data-testid="player-title" className="truncate text-sm font-medium">
            {current?.originalName ?? t("nothingPlaying")}
          </div>
          <TrackTime />
        </div>
      </div>

      <div className="flex shrink-0 items-center gap-1">
        <TipButton label={t("previous")} data-testid="player-previous" disabled={!playingId} onClick={previousTrack}>
          <SkipBack />
        </TipButton>
        <TipButton
          label={t(isPlaying ? "pause" : "play")}
          data-testid="player-play"
          size="icon-lg"
          disabled={!playingId}
          className="rounded-full bg-lime/15 text-lime hover:bg-lime/25 hover:text-lime"
          onClick={togglePlay}
        >
          {isPlaying ? <Pause /> : <Play />}
        </TipButton>
        <TipButton label={t("next")} data-testid="player-next" disabled={!playingId} onClick={nextTrack}>
          <SkipForward />
        </TipButton>
        <TipButton
          label={shuffleLabel}
          data-testid="player-shuffle"
          aria-pressed={shuffle}
          className={mergeClasses("hidden md:inline-flex", shuffle && "text-lime")} onClick={toggleShuffle}>
          <Shuffle />
        </TipButton>
        <TipButton
          label={repeatLabel}
          data-testid="player-repeat"
          data-mode={repeatMode}
          className={mergeClasses("hidden md:inline-flex", repeatMode !== "off" && "text-lime")}
          onClick={toggleRepeat}
        >
          <RepeatIcon />
        </TipButton>
      </div>

      <div className="min-w-0 flex-1">
        <PlayerWaveform waveformData={current?.waveformData} onSeek={seek} />
      </div>

      <div className="hidden shrink-0 items-center gap-1 sm:flex">
        <TipButton
          label={t("toggleQueue")}
          data-testid="player-queue"
          aria-pressed={showQueuePanel}
          className={mergeClasses(showQueuePanel && "text-primary")}
          onClick={toggleQueuePanel}
        >
          <ListEnd />
        </TipButton>
        <TipButton label={favoriteLabel} disabled={!current} className={mergeClasses(favorite && "text-red-500")} onClick={onFavorite}>
          <Heart className={mergeClasses(favorite && "fill-current")} />
        </TipButton>
        <DropdownMenu>
          <DropdownMenuTrigger
            disabled={!current}
            render={<Button variant="ghost" size="icon-sm" aria-label={t("addToPlaylist")} title={t("addToPlaylist")} />}
          >
            <ListPlus />
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end" side="top" className="w-auto min-w-[200px]">
            {playlists && playlists.length > 0 ? (
              playlists.map((p) => (
                <DropdownMenuItem key={p.id} onClick={() => current && addToPlaylist.mutate({ playlistId: p.id, assetId: current.id })}>
                  {p.name}
                </DropdownMenuItem>
              ))
            ) : (
              <DropdownMenuItem disabled>{t("noPlaylists")}</DropdownMenuItem>
            )}
          </DropdownMenuContent>
        </DropdownMenu>
      </div>

      <div className="flex shrink-0 items-center gap-1">
        <TipButton label={t(isMuted ? "unmute" : "mute")} data-testid="player-mute" onClick={toggleMute}>
          {silent ? <VolumeX /> : <Volume2 />}
        </TipButton>
        <input
          type="range"
          min={0}
          max={1}
          step={0.05}
          value={isMuted ? 0 : volume}
          aria-label={t("volume")}
          data-testid="player-volume"
          className="volume-range w-20"
          style={{ "--fill": `${(isMuted ? 0 : volume) * 100}%` } as CSSProperties}
          onChange={(e) => changeVolume(Number(e.target.value))}
        />
      </div>

      <DropdownMenu>
        <DropdownMenuTrigger render={<Button variant="ghost" size="icon-sm" className="sm:hidden" aria-label={t("moreOptions")} />}>
          <EllipsisVertical />
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end" side="top" className="w-auto min-w-[180px]">
          <DropdownMenuItem onClick={toggleShuffle}>
            <Shuffle />
            {shuffleLabel}
          </DropdownMenuItem>
          <DropdownMenuItem onClick={toggleRepeat}>
            <RepeatIcon />
            {repeatLabel}
          </DropdownMenuItem>
          <DropdownMenuItem onClick={toggleQueuePanel}>
            <ListEnd />
            {t(showQueuePanel ? "hideQueue" : "showQueue")}
          </DropdownMenuItem>
          <DropdownMenuItem disabled={!current} onClick={onFavorite}>
            <Heart />
            {favoriteLabel}
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
    </div>
  );
}
