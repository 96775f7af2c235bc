import { useMutation, useQuery, useQueryClient, type QueryKey } from "@tanstack/react-query";
import toast from "react-hot-toast";
import { playlistsApi } from "../api/endpoints";
import { toastFailure } from "../hooks/mutationToast";
import type { Asset } from "./assetLoader";

export interface PlaylistItem {
  id: string;
  assetId: string;
  asset: Asset;
}

export interface Playlist {
  id: string;
  name: string;
  description?: string;
  items?: PlaylistItem[];
  _count?: { items?: number };
}

export function usePlaylists() {
  return useQuery({
    queryKey: ["playlists"],
    queryFn: async () => (await playlistsApi.getPlaylists<Playlist>()).data.playlists,
  });
}

export function usePlaylist(id: string | null | undefined) {
  return useQuery({
    queryKey: ["playlist", id],
    queryFn: async () => (await playlistsApi.getPlaylist<Playlist>(id!)).data.playlist,
    enabled: !!id,
  });
}

function usePlaylistMutation<T>(
  mutationFn: (arg: T) => Promise<unknown>,
  invalidate: (arg: T) => QueryKey[],
  success: string | null,
  failure: string,
) {
  const qc = useQueryClient();
  return useMutation({
    mutationFn,
    onSuccess: (_data, arg) => {
      for (const queryKey of invalidate(arg)) void qc.invalidateQueries({ queryKey });
      if (success) toast.success(success);
    },
    onError: (e) => toastFailure(e, failure),
  });
}

const listAnd = (playlistId: string): QueryKey[] => [["playlist", playlistId], ["playlists"]];

export const useCreatePlaylist = () =>
  usePlaylistMutation(
    (body: { name: string }) => playlistsApi.createPlaylist(body),
    () => [["playlists"]],
    "Playlist created",
    "Failed to create playlist",
  );

export const useDeletePlaylist = () =>
  usePlaylistMutation((id: string) => playlistsApi.deletePlaylist(id), () => [["playlists"]], "Playlist deleted", "Failed to delete playlist");

export const useAddToPlaylist = () =>
  usePlaylistMutation(
    ({ playlistId, assetId }: { playlistId: string; assetId: string }) => playlistsApi.addItem(playlistId, assetId),
    ({ playlistId }) => listAnd(playlistId),
    "Added to playlist",
    "Failed to add to playlist",
  );

export const useRemoveFromPlaylist = () =>
  usePlaylistMutation(
    ({ playlistId, itemId }: { playlistId: string; itemId: string }) => playlistsApi.removeItem(playlistId, itemId),
    ({ playlistId }) => listAnd(playlistId),
    "Removed from playlist",
    "Failed to remove from playlist",
  );

export const useReorderPlaylist = () =>
  usePlaylistMutation(
    ({ playlistId, itemIds }: { playlistId: string; itemIds: string[] }) => playlistsApi.reorderItems(playlistId, itemIds),
    ({ playlistId }) => [["playlist", playlistId]],
    null,
    "Failed to reorder playlist",
  );

/** The entry ids after swapping `itemId` with its neighbour; null when there is no such move. */
export function swappedItemIds(items: readonly PlaylistItem[] | undefined, itemId: string, direction: -1 | 1): string[] | null {
  if (!items) return null;
  const at = items.findIndex((i) => i.id === itemId);
  const other = at + direction;
  if (at < 0 || other < 0 || other >= items.length) return null;
  const ids = items.map((i) => i.id);
  [ids[at], ids[other]] = [ids[other], ids[at]];
  return ids;
}
