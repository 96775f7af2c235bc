import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import toast from "react-hot-toast";
import { groupAssetsApi } from "../../api/endpoints";
import type { EditorDocument } from "../applyCommand";
import type { OverlayCommandManager } from "../OverlayCommandManager";
import { InsertGroupAssetDialog, SaveGroupAssetDialog } from "./GroupAssetDialogs";
import { groupAssetRecord, insertGroupAsset, saveDialogStart, type GroupAsset, type GroupAssetRecord, type Insertion } from "./groupAssets";

export const GROUP_ASSETS_KEY = ["groupAssets"] as const;

export function useGroupAssetList() {
  return useQuery({
    queryKey: GROUP_ASSETS_KEY,
    queryFn: async () => (await groupAssetsApi.getGroupAssets<GroupAsset>()).data.groupAssets,
  });
}

interface Host {
  /** The document and selected group as they are at the moment of the call. */
  getDocument: () => EditorDocument;
  getSelectedGroup: () => string | null;
  manager: Pick<OverlayCommandManager, "addElement" | "emitOverlayUpdate">;
  /** Takes the document with the inserted copies; selects and opens the new group. */
  onInserted: (insertion: Insertion) => void;
}

/** The editor's two group-asset dialogs, with the saved list and the save request. */
export function useGroupAssets({ getDocument, getSelectedGroup, manager, onInserted }: Host) {
  const queryClient = useQueryClient();
  const list = useGroupAssetList();
  const [saveOpen, setSaveOpen] = useState(false);
  const [name, setName] = useState("");
  const [insertOpen, setInsertOpen] = useState(false);

  const create = useMutation({ mutationFn: (record: GroupAssetRecord) => groupAssetsApi.createGroupAsset({ ...record }) });

  const openSaveDialog = () => {
    const start = saveDialogStart(getDocument(), getSelectedGroup());
    if ("error" in start) {
      toast.error(start.error);
      return;
    }
    setName(start.name);
    setSaveOpen(true);
  };

  const cancelSave = () => {
    setSaveOpen(false);
    setName("");
  };

  const save = () => {
    const record = groupAssetRecord(getDocument(), getSelectedGroup(), name);
    if (!record || create.isPending) return;
    create.mutate(record, {
      onSuccess: () => {
        toast.success("Group saved as asset!");
        cancelSave();
        void queryClient.invalidateQueries({ queryKey: GROUP_ASSETS_KEY });
      },
      onError: () => toast.error("Failed to save group asset"),
    });
  };

  const insert = (assetId: string) => {
    const asset = list.data?.find((a) => a.id === assetId);
    if (!asset) {
      toast.error("Group asset not found");
      return;
    }
    const insertion = insertGroupAsset(getDocument(), asset, manager);
    onInserted(insertion);
    setInsertOpen(false);
    toast.success(`Inserted ${insertion.group.name} with ${insertion.count} elements`);
  };

  const dialogs = (
    <>
      <SaveGroupAssetDialog open={saveOpen} name={name} saving={create.isPending} onNameChange={setName} onSave={save} onCancel={cancelSave} />
      <InsertGroupAssetDialog open={insertOpen} assets={list.data ?? []} onInsert={insert} onClose={() => setInsertOpen(false)} />
    </>
  );

  return { openSaveDialog, openInsertDialog: () => setInsertOpen(true), dialogs };
}
