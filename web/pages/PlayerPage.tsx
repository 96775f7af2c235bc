import { Heart, ListEnd, Search } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { allGenres, filterAudio } from "../audio/library";
import { useAudioPlayerStore } from "../audio/playerStore";
import { PlaylistDetail } from "../audio/PlaylistDetail";
import { PlaylistSidebar } from "../audio/PlaylistSidebar";
import { QueuePanel } from "../audio/QueuePanel";
import { useAssets, useDeleteAsset, useFavorites, useToggleFavorite, useUpdateAssetGenre } from "../audio/useAssets";
import { useAddToPlaylist, useCreatePlaylist, usePlaylists } from "../audio/usePlaylists";
import { useRevealed } from "../audio/useRevealed";
import { Button } from "../components/ui/button";
import { confirmDialog } from "../components/ui/confirm-dialog";
import { NativeSelect } from "../components/ui/native-select";
import { Input } from "../components/ui/input";
import { AudioCard } from "./player/AudioCard";
import { AudioRow } from "./player/AudioRow";
import { AddToPlaylistDialog, CreatePlaylistDialog } from "./player/PlaylistDialogs";
import { ViewToggle, type LibraryView } from "./player/SegmentedControl";


/** The audio library: playlists at the left, the filtered assets, the queue at the right. */
export function PlayerPage() {
  const { t } = useTranslation("player");
  const { data: assets } = useAssets();
  const { data: favorites } = useFavorites();
  const { data: playlists } = usePlaylists();
  const toggleFavorite = useToggleFavorite();
  const deleteAsset = useDeleteAsset();
  const updateGenre = useUpdateAssetGenre();
  const createPlaylist = useCreatePlaylist();
  const addToPlaylist = useAddToPlaylist();
  const showQueuePanel = useAudioPlayerStore((s) => s.showQueuePanel);
  const queueLength = useAudioPlayerStore((s) => s.queue.length);
  const toggleQueuePanel = useAudioPlayerStore((s) => s.toggleQueuePanel);

  const [search, setSearch] = useState("");
  const [genre, setGenre] = useState("all");
  const [favoritesOnly, setFavoritesOnly] = useState(false);
  const [activePlaylistId, setActivePlaylistId] = useState<string | null>(null);
  const [createOpen, setCreateOpen] = useState(false);
  const [newName, setNewName] = useState("");
  const [waitingAsset, setWaitingAsset] = useState<string | null>(null);
  const [view, setView] = useState<LibraryView>("grid");

  const audio = useMemo(() => (assets ?? []).filter((a) => a.type === "AUDIO"), [assets]);
  const genres = useMemo(() => allGenres(audio), [audio]);
  const shown = useMemo(() => filterAudio(audio, { search, genre, favoritesOnly }, favorites), [audio, search, genre, favoritesOnly, favorites]);
  const [revealedCount, revealSentinel] = useRevealed(shown.length);

  // Stable callbacks: the entries are memoised and must not redraw for nothing.
  const { mutate: toggleFavoriteOf } = toggleFavorite;
  const { mutate: deleteAssetById } = deleteAsset;
  const { mutate: updateGenreOf } = updateGenre;
  const onToggleFavorite = useCallback((id: string) => toggleFavoriteOf(id), [toggleFavoriteOf]);
  const onUpdateGenre = useCallback((id: string, g: string) => updateGenreOf({ id, genre: g }), [updateGenreOf]);
  const onDelete = useCallback(
    (id: string) => {
      void confirmDialog({ message: t("deleteConfirm"), destructive: true }).then((yes) => yes && deleteAssetById(id));
    },
    [t, deleteAssetById],
  );
  const onAddToPlaylist = useCallback((id: string) => setWaitingAsset(id), []);

  const create = () => {
    const name = newName.trim();
    if (!name) return;
    createPlaylist.mutate({ name });
    setNewName("");
    setCreateOpen(false);
  };

  const entryActions = (id: string) => ({
    isFavorite: !!favorites?.has(id),
    onToggleFavorite,
    onUpdateGenre,
    onAddToPlaylist,
    onDelete,
  });

  return (
    // Three columns while the queue shows, as wide as the page allows: narrower side
    // columns on a narrow page, and on the narrowest the queue takes the playlists' place.
    <div data-testid="player-page" className="@container/page relative flex h-full min-h-0">
      <PlaylistSidebar
        className={showQueuePanel ? "hidden w-52 @min-[49rem]/page:flex @min-[56rem]/page:w-64" : undefined}
        playlists={playlists}
        activePlaylistId={activePlaylistId}
        onSelectPlaylist={setActivePlaylistId}
        onCreateClick={() => setCreateOpen(true)}
      />
      <div className="flex min-w-0 flex-1 flex-col">
        {/* The filters wrap among themselves; the view switch and the queue button keep the first row's end. */}
        <div className="flex flex-wrap items-start gap-2 border-b bg-card p-4">
          <div className="flex min-w-0 flex-[1_1_9rem] flex-wrap items-center gap-2">
            <div className="relative max-w-md min-w-0 flex-[1_1_9rem]">
              <Search className="pointer-events-none absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-muted-foreground" />
              <Input
                value={search}
                onChange={(e) => setSearch(e.target.value)}
                placeholder={t("searchAudio")}
                aria-label={t("searchAudio")}
                data-testid="audio-search"
                className="h-9 pl-8"
              />
            </div>
            {genres.length > 0 && (
              <NativeSelect
                value={genre}
                onChange={(e) => setGenre(e.target.value)}
                aria-label={t("genre")}
                data-testid="genre-filter"
                className="w-40 max-w-full"
              >
                <option value="all">{t("allGenres")}</option>
                {genres.map((g) => (
                  <option key={g} value={g}>
                    {g}
                  </option>
                ))}
              </NativeSelect>
            )}
            <Button
              size="sm"
              variant={favoritesOnly ? "default" : "outline"}
              aria-pressed={favoritesOnly}
              data-testid="favorites-filter"
              onClick={() => setFavoritesOnly(!favoritesOnly)}
            >
              <Heart className={favoritesOnly ? "fill-current" : undefined} />
              {t("favorites")}
            </Button>
          </div>
          <div className="ml-auto flex h-9 shrink-0 items-center gap-2">
            <ViewToggle value={view} onChange={setView} listLabel={t("listView")} gridLabel={t("gridView")} />
            <Button
              size="sm"
              variant={showQueuePanel ? "default" : "outline"}
              title={t("toggleQueue")}
              data-testid="queue-toggle"
              onClick={toggleQueuePanel}
            >
              <ListEnd />
              {queueLength > 0 && queueLength}
            </Button>
          </div>
        </div>
        {/* A container: the grid's columns follow this column's width, which the side panels narrow. */}
        <div className="@container min-h-0 flex-1 overflow-y-auto p-4">
          {activePlaylistId ? (
            <PlaylistDetail playlistId={activePlaylistId} onBack={() => setActivePlaylistId(null)} />
          ) : shown.length === 0 ? (
            <div className="flex flex-col items-center gap-2 py-16 text-center text-muted-foreground">
              <ListEnd className="size-12 opacity-20" />
              <p className="font-medium text-foreground">{t("noAudioFound")}</p>
              <p className="text-sm">{t("tryAdjustingFilters")}</p>
            </div>
          ) : view === "grid" ? (
            <div className="grid grid-cols-1 gap-4 @sm:grid-cols-2 @xl:grid-cols-3 @3xl:grid-cols-4">
              {shown.slice(0, revealedCount).map((a) => (
                <AudioCard key={a.id} asset={a} {...entryActions(a.id)} />
              ))}
            </div>
          ) : (
            <div className="space-y-2">
              {shown.slice(0, revealedCount).map((a, i) => (
                <AudioRow key={a.id} asset={a} index={i} {...entryActions(a.id)} />
              ))}
            </div>
          )}
          <div ref={revealSentinel} />
        </div>
      </div>
      {showQueuePanel && <QueuePanel allAssets={assets} onClose={toggleQueuePanel} className="w-64 @min-[56rem]/page:w-80" />}
      <CreatePlaylistDialog open={createOpen} onOpenChange={setCreateOpen} name={newName} onNameChange={setNewName} onCreate={create} />
      <AddToPlaylistDialog
        open={waitingAsset !== null}
        onClose={() => setWaitingAsset(null)}
        playlists={playlists}
        onChoose={(playlistId) => {
          if (waitingAsset) addToPlaylist.mutate({ playlistId, assetId: waitingAsset });
          setWaitingAsset(null);
        }}
      />
    </div>
  );
}
