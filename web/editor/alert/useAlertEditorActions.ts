import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef, type ChangeEvent } from "react";
import toast from "react-hot-toast";
import { useNavigate } from "react-router";
import { alertsApi, assetsApi } from "../../api/endpoints";
import { ALERT_SAVE_TOAST, useCreateAlertTemplate, useUpdateAlertTemplate } from "../../hooks/alerts";
import { appendEditorLog } from "../editorLog";
import { alertKeyCommand } from "./alertKeys";
import { alertRecord } from "./alertRecords";
import type { AlertEditorStateApi } from "./useAlertEditorState";

/** Where the page goes after creating a template: the same editor, now for the stored one. */
export interface ContinuedEditor {
  continuedFrom: string;
}

/** Save, image upload and preview of the alert editor. */
export function useAlertEditorActions(editor: AlertEditorStateApi, routeId: string) {
  const navigate = useNavigate();
  const qc = useQueryClient();
  const createAlert = useCreateAlertTemplate();
  const updateAlert = useUpdateAlertTemplate();
  const saving = useRef(false);
  const fileInputRef = useRef<HTMLInputElement>(null);

  // Until the stored template arrived, a save would write the defaults over it.
  const canSave = editor.ready;

  const save = () => {
    if (saving.current || !canSave) return;
    saving.current = true;
    const at = editor.edits;
    const record = alertRecord(editor.fields, editor.elements, editor.groups);
    const settled = () => {
      saving.current = false;
    };
    if (routeId) {
      updateAlert.mutate(
        { id: routeId, data: record },
        {
          onSuccess: () => {
            editor.saved(at);
            toast.success("Alert saved!", { id: ALERT_SAVE_TOAST });
          },
          onSettled: settled,
        },
      );
      return;
    }
    createAlert.mutate(record, {
      onSuccess: (reply) => {
        editor.saved(at);
        toast.success("Alert created!", { id: ALERT_SAVE_TOAST });
        const state: ContinuedEditor = { continuedFrom: routeId };
        void navigate(`/alerts/${encodeURIComponent(reply.alertTemplate.id)}/edit`, { state });
      },
      onSettled: settled,
    });
  };

  const preview = () => {
    if (!routeId) {
      toast.error("Save first");
      return;
    }
    window.open(alertsApi.getAlertLiveUrl(routeId), "_blank");
  };

  const upload = useMutation({
    mutationFn: async (file: File) => (await assetsApi.uploadAsset(file)).data.asset,
  });

  const onFileChange = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (!file) return;
    upload.mutate(file, {
      onSuccess: (asset) => {
        const src = `/api/assets/${asset.id}/file`;
        const primary = editor.selectedElement;
        appendEditorLog(`[AlertEditor] upload success, setting src=${src} for element=${primary ?? "null"}`);
        const target = editor.elements.find((el) => el.id === primary);
        if (target?.type === "image") editor.editProperties(target.id, { src }, true);
        void qc.invalidateQueries({ queryKey: ["assets"] });
        toast.success("Image uploaded!");
      },
      onError: () => toast.error("Failed to upload image"),
    });
  };

  return { save, canSave, preview, upload, fileInputRef, onFileChange };
}

/** The window's undo and redo keys; inside a text field they stay the field's. */
export function useUndoRedoKeys(undo: () => void, redo: () => void) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const command = alertKeyCommand(e);
      if (!command) return;
      e.preventDefault();
      if (command === "undo") undo();
      else redo();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [undo, redo]);
}
