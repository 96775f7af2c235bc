import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import toast from "react-hot-toast";
import { groupAssetsApi } from "../../api/endpoints";
import { editWith, select, type EditorStore } from "../editorStore";
import type { OverlayCommandManager } from "../OverlayCommandManager";
import { selectGroup } from "../selection";
import { InsertGroupAssetDialog, SaveGroupAssetDialog } from "./GroupAssetDialogs";
import { groupAssetRecord, insertGroupAsset, saveDialogStart, type GroupAssetRecord } from "./groupAssets";

export const GROUP_ASSETS_KEY = ["groupAssets"] as const;

export function useGroupAssetList() {
  return useQuery({
    queryKey: GROUP_ASSETS_KEY,
    queryFn: async () => (await groupAssetsApi.getGroupAssets()).data.groupAssets,
  });
}

/** The overlay editor's two group-asset dialogs, with the saved list and the save request. */
export function useGroupAssets(store: EditorStore, manager: OverlayCommandManager) {
  const queryClient = useQueryClient();
  const list = useGroupAssetList();
  const [saveOpen, setSaveOpen] = useState(false);
  const [name, setName] = useState("");
  const [insertOpen, setInsertOpen] = useState(false);

  const create = useMutation({ mutationFn: (record: GroupAssetRecord) => groupAssetsApi.createGroupAsset({ ...record }) });

  const openSaveDialog = () => {
    const s = store.getState();
    const start = saveDialogStart(s, s.selectedGroup);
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
    const s = store.getState();
    const record = groupAssetRecord(s, s.selectedGroup, name);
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
    const insertion = editWith(store, (doc) => {
      const made = insertGroupAsset(doc, asset, manager);
      return { doc: made.doc, result: made };
    });
    if (!insertion) return;
    // The new group is selected alone and opened in the layers list.
    store.setState({ expandedGroups: new Set(store.getState().expandedGroups).add(insertion.group.id) });
    select(store, selectGroup(insertion.group.id));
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
