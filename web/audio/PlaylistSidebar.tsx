import { ListEnd, ListMusic, Plus } from "lucide-react";
import { useTranslation } from "react-i18next";
import { mergeClasses } from "../components/ui/mergeClasses";
import { TipButton } from "./TipButton";
import type { Playlist } from "./usePlaylists";

const entry = (active: boolean) =>
  mergeClasses(
    "flex w-full items-center gap-2 rounded-lg px-3 py-2 text-left text-sm",
    active ? "bg-primary/15 text-primary" : "text-muted-foreground hover:text-foreground",
  );

/** The playlists column of the player page. */
export function PlaylistSidebar({
  playlists,
  activePlaylistId,
  onSelectPlaylist,
  onCreateClick,
  className,
}: {
  playlists: readonly Playlist[] | undefined;
  activePlaylistId: string | null;
  onSelectPlaylist: (id: string | null) => void;
  onCreateClick: () => void;
  className?: string;
}) {
  const { t } = useTranslation("player");
  return (
    <aside data-testid="playlist-sidebar" className={mergeClasses("flex w-64 shrink-0 flex-col border-r bg-card", className)}>
      <div className="flex items-center gap-2 border-b p-4">
        <ListMusic className="size-4 text-primary" />
        <h2 className="flex-1 text-sm font-semibold">{t("playlists")}</h2>
        <TipButton label={t("newPlaylist")} data-testid="create-playlist" onClick={onCreateClick}>
          <Plus />
        </TipButton>
      </div>
      <nav className="flex flex-1 flex-col gap-1 overflow-y-auto p-2">
        <button type="button" className={entry(activePlaylistId === null)} onClick={() => onSelectPlaylist(null)}>
          <ListEnd className="size-4" />
          {t("allAudio")}
        </button>
        {playlists?.map((p) => (
          <button
            key={p.id}
            type="button"
            data-testid="playlist-entry"
            aria-current={p.id === activePlaylistId || undefined}
            className={entry(p.id === activePlaylistId)}
            onClick={() => onSelectPlaylist(p.id)}
          >
            <span className="min-w-0 flex-1 truncate">{p.name}</span>
            <span className="text-xs">{p._count?.items ?? 0}</span>
          </button>
        ))}
      </nav>
    </aside>
  );
}
