import { LoaderCircle, Upload } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type ChangeEvent, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import type { Asset } from "../audio/assetLoader";
import { prefetchAssets } from "../audio/assetProxy";
import { useAssets, useDeleteAsset, useUploadAsset, useUploadCover } from "../audio/useAssets";
import { useRevealed } from "../audio/useRevealed";
import { Button } from "../components/ui/button";
import { useHeaderControls } from "../layout/HeaderProvider";
import { PageContainer } from "../layout/PageContainer";
import { AssetCard } from "./assets/AssetCard";
import type { AssetActions } from "./assets/AssetParts";
import { AssetRow } from "./assets/AssetRow";
import { downloadAsset } from "./assets/downloadAsset";
import { shownAssets, warmUpOfShown } from "./assets/shown";
import { useDurationProbes } from "./assets/useDurationProbes";
import { ViewToggle, type LibraryView } from "./player/SegmentedControl";

/** Whether the Control key is held, for replacing covers. */
function useControlKey(): boolean {
  const [held, setHeld] = useState(false);
  useEffect(() => {
    const down = (e: KeyboardEvent) => e.key === "Control" && setHeld(true);
    const up = (e: KeyboardEvent) => e.key === "Control" && setHeld(false);
    // A key released outside the window sends no key-up here.
    const blur = () => setHeld(false);
    window.addEventListener("keydown", down);
    window.addEventListener("keyup", up);
    window.addEventListener("blur", blur);
    return () => {
      window.removeEventListener("keydown", down);
      window.removeEventListener("keyup", up);
      window.removeEventListener("blur", blur);
    };
  }, []);
  return held;
}

/**
 * The desktop's web view gives a drop no files; it reports the drop point
 * instead, as the user's action, and answers the file chooser opened from it
 * with the dropped file. A drop that already brought its file is not taken twice.
 */
function useDesktopFileDrop(
  zone: RefObject<HTMLElement | null>,
  droppedWithFile: RefObject<number>,
  input: RefObject<HTMLInputElement | null>,
) {
  useEffect(() => {
    const onFileDrop = (e: Event) => {
      const { x, y } = (e as CustomEvent<{ x: number; y: number }>).detail ?? {};
      const hit = typeof x === "number" && typeof y === "number" ? document.elementFromPoint(x, y) : null;
      if (!hit || !zone.current?.contains(hit) || Date.now() - droppedWithFile.current < 1000) return;
      input.current?.click();
    };
    window.addEventListener("brevalon:file-drop", onFileDrop);
    return () => window.removeEventListener("brevalon:file-drop", onFileDrop);
  }, [zone, droppedWithFile, input]);
}

export function AssetsPage() {
  const { t } = useTranslation("assets");
  const filterOptions = [
    { value: "all", label: t("allTypes") },
    { value: "IMAGE", label: t("images") },
    { value: "VIDEO", label: t("videos") },
    { value: "AUDIO", label: t("audio") },
    { value: "FONT", label: t("fonts") },
  ];
  const { searchTerm, filter } = useHeaderControls({
    showSearch: true,
    searchPlaceholder: t("searchAssets"),
    showFilter: true,
    filterOptions,
  });
  const { data: assets, isLoading } = useAssets(!filter || filter === "all" ? undefined : filter);
  const upload = useUploadAsset();
  const uploadCover = useUploadCover();
  const deleteAsset = useDeleteAsset();
  const ctrlHeld = useControlKey();
  const [view, setView] = useState<LibraryView>("list");
  const [coverFor, setCoverFor] = useState<string | null>(null);
  const uploadInput = useRef<HTMLInputElement>(null);
  const coverInput = useRef<HTMLInputElement>(null);
  const dropZone = useRef<HTMLButtonElement>(null);
  const droppedWithFile = useRef(0);
  useDesktopFileDrop(dropZone, droppedWithFile, uploadInput);

  const shown = useMemo(() => shownAssets(assets ?? [], searchTerm, filter), [assets, searchTerm, filter]);
  const [revealedCount, revealSentinel] = useRevealed(shown.length);
  useEffect(() => {
    if (shown.length > 0) prefetchAssets(warmUpOfShown(shown));
  }, [shown]);
  useDurationProbes(assets);

  const { mutate: uploadFile } = upload;
  const { mutate: deleteById, isPending: deleting } = deleteAsset;
  const onCover = useCallback((id: string) => {
    setCoverFor(id);
    setTimeout(() => coverInput.current?.click(), 0);
  }, []);
  const onDownload = useCallback((asset: Asset) => void downloadAsset(asset), []);
  const actions: AssetActions = useMemo(
    () => ({ ctrlHeld, deleting, onCover, onDownload, onDelete: (id: string) => deleteById(id) }),
    [ctrlHeld, deleting, onCover, onDownload, deleteById],
  );

  const onUploadChosen = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (file) uploadFile(file);
  };
  const onCoverChosen = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (file && coverFor) {
      uploadCover.mutate({ id: coverFor, file });
      setCoverFor(null);
    }
  };

  return (
    <PageContainer
      title={t("title")}
      description={t("description")}
      breadcrumbs={[{ label: t("title") }]}
      actions={
        <Button data-testid="upload-button" disabled={upload.isPending} onClick={() => uploadInput.current?.click()}>
          {upload.isPending ? <LoaderCircle className="animate-spin" /> : <Upload />}
          {t("uploadAssets")}
        </Button>
      }
    >
      <input ref={uploadInput} type="file" hidden data-testid="upload-input" accept="image/*,video/*,audio/*,.ttf,.otf" onChange={onUploadChosen} />
      <input ref={coverInput} type="file" hidden data-testid="cover-input" accept="image/jpeg,image/png,image/webp,image/gif" onChange={onCoverChosen} />
      <div className="flex justify-end">
        <ViewToggle value={view} onChange={setView} listLabel={t("listView")} gridLabel={t("gridView")} />
      </div>
      {isLoading ? (
        <div className="flex justify-center py-20">
          <LoaderCircle className="size-8 animate-spin text-primary" />
        </div>
      ) : shown.length === 0 ? (
        <button
          type="button"
          ref={dropZone}
          data-testid="upload-drop"
          className="group flex flex-col items-center gap-3 rounded-xl border-2 border-dashed py-16 text-center"
          onClick={() => uploadInput.current?.click()}
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => {
            e.preventDefault();
            const file = e.dataTransfer.files[0];
            if (file) {
              droppedWithFile.current = Date.now();
              uploadFile(file);
            }
          }}
        >
          <span className="flex size-20 items-center justify-center rounded-2xl bg-violet/10">
            <Upload className="size-12 text-violet/60 transition-colors group-hover:text-violet" />
          </span>
          <span className="text-lg font-semibold">{t("uploadAsset")}</span>
          <span className="text-sm text-muted-foreground">{t("dragDrop")}</span>
        </button>
      ) : view === "list" ? (
        <div className="divide-y rounded-xl border bg-card">
          {shown.slice(0, revealedCount).map((a) => (
            <AssetRow key={a.id} asset={a} actions={actions} />
          ))}
        </div>
      ) : (
        <div className="grid grid-cols-1 gap-6 md:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4">
          {shown.slice(0, revealedCount).map((a) => (
            <AssetCard key={a.id} asset={a} actions={actions} />
          ))}
        </div>
      )}
      <div ref={revealSentinel} />
    </PageContainer>
  );
}
