import { ListMusic } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { Playlist } from "../../audio/usePlaylists";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input } from "../../components/ui/input";

export function CreatePlaylistDialog({
  open,
  onOpenChange,
  name,
  onNameChange,
  onCreate,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  name: string;
  onNameChange: (name: string) => void;
  onCreate: () => void;
}) {
  const { t } = useTranslation("player");
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent data-testid="create-playlist-dialog">
        <DialogHeader>
          <DialogTitle>{t("createPlaylist")}</DialogTitle>
        </DialogHeader>
        <Input
          value={name}
          placeholder={t("playlistName")}
          aria-label={t("playlistName")}
          onChange={(e) => onNameChange(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && onCreate()}
        />
        <DialogFooter>
          <Button variant="ghost" onClick={() => onOpenChange(false)}>
            {t("cancel")}
          </Button>
          <Button disabled={!name.trim()} onClick={onCreate}>
            {t("createPlaylist")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function AddToPlaylistDialog({
  open,
  onClose,
  playlists,
  onChoose,
}: {
  open: boolean;
  onClose: () => void;
  playlists: readonly Playlist[] | undefined;
  onChoose: (playlistId: string) => void;
}) {
  const { t } = useTranslation("player");
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent data-testid="add-to-playlist-dialog">
        <DialogHeader>
          <DialogTitle>{t("addToPlaylist")}</DialogTitle>
        </DialogHeader>
        <div className="max-h-60 space-y-1 overflow-y-auto">
          {playlists && playlists.length > 0 ? (
            playlists.map((p) => (
              <Button key={p.id} variant="ghost" className="w-full justify-start" onClick={() => onChoose(p.id)}>
                <ListMusic />
                {p.name}
              </Button>
            ))
          ) : (
            <p className="py-4 text-center text-sm text-muted-foreground">{t("noPlaylistsCreateFirst")}</p>
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}
