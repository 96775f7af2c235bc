import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import toast from "react-hot-toast";
import { assetsApi } from "../api/endpoints";
import { toastFailure } from "../hooks/mutationToast";
import type { Asset } from "./assetLoader";
import { prefetchAssets } from "./assetProxy";
import { useAudioPlayerStore } from "./playerStore";

export const ASSET_POLL_MS = 2000;

/** Poll while the backend still processes an upload. */
export function assetRefetchInterval(assets: readonly Asset[] | undefined): number | false {
  return assets?.some((a) => a.processingStatus === "PROCESSING") ? ASSET_POLL_MS : false;
}

/** Every asset id, then its cover, in list order: what the warm-up downloads. */
export function warmUpIds(assets: readonly Asset[]): string[] {
  return assets.flatMap((a) => (a.coverAssetId ? [a.id, a.coverAssetId] : [a.id]));
}

export function useAssets(type?: string) {
  const query = useQuery({
    queryKey: ["assets", type],
    queryFn: async () => (await assetsApi.getAssets(type)).data.assets,
    refetchInterval: (q) => assetRefetchInterval(q.state.data),
  });
  useEffect(() => {
    if (query.data) prefetchAssets(warmUpIds(query.data));
  }, [query.data]);
  return query;
}

function useAssetMutation<T>(
  mutationFn: (arg: T) => Promise<unknown>,
  invalidate: string,
  success: string | null,
  failure: string,
  done?: (arg: T) => void,
) {
  const qc = useQueryClient();
  return useMutation({
    mutationFn,
    onSuccess: (_data, arg) => {
      done?.(arg);
      void qc.invalidateQueries({ queryKey: [invalidate] });
      if (success) toast.success(success);
    },
    onError: (e) => toastFailure(e, failure),
  });
}

export const useUploadAsset = () =>
  useAssetMutation((file: File) => assetsApi.uploadAsset(file), "assets", "Asset uploaded successfully!", "Failed to upload asset");

export const useUploadCover = () =>
  useAssetMutation(
    ({ id, file }: { id: string; file: File }) => assetsApi.uploadCover(id, file),
    "assets",
    "Cover uploaded successfully!",
    "Failed to upload cover",
  );

/**
 * A deleted asset leaves the player in the same step: it stops sounding if it is
 * the loaded track and leaves the queue, and the saved session follows at once
 * (a restart must not bring it, or its position, back).
 */
export function forgetDeletedAsset(id: string): void {
  const player = useAudioPlayerStore.getState();
  player.forgetAsset(id);
  void player.saveSession().catch((error: unknown) => console.warn("Session save after a delete failed:", error));
}

export const useDeleteAsset = () =>
  useAssetMutation(
    (id: string) => assetsApi.deleteAsset(id),
    "assets",
    "Asset deleted successfully!",
    "Failed to delete asset",
    forgetDeletedAsset,
  );

export const useToggleFavorite = () =>
  useAssetMutation((id: string) => assetsApi.toggleFavorite(id), "favorites", null, "Failed to toggle favorite");

export const useUpdateAssetGenre = () =>
  useAssetMutation(
    ({ id, genre }: { id: string; genre: string }) => assetsApi.updateAsset(id, { genre }),
    "assets",
    "Genre updated",
    "Failed to update asset",
  );

export function useFavorites() {
  return useQuery({
    queryKey: ["favorites"],
    queryFn: async () => new Set((await assetsApi.getFavorites()).data.favorites),
  });
}
