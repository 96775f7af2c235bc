import { useMutation } from "@tanstack/react-query";
import { useState } from "react";
import toast from "react-hot-toast";
import { overlaysApi, templatesApi } from "../api/endpoints";
import type { EditorStore } from "./editorStore";
import type { EditorMode } from "./useEditorLoad";
import { CANVAS_HEIGHT, CANVAS_WIDTH, type OverlayData } from "./overlayTypes";

export interface OverlayRecord {
  name: string;
  canvasWidth: number;
  canvasHeight: number;
  data: OverlayData;
}

/**
 * Saving the editor's document: create or update an overlay, update a template,
 * the project choice a new overlay waits for. A save marks as saved only the edits
 * it carried, so an edit made while it ran stays unsaved.
 */
export function useEditorSave(mode: EditorMode, store: EditorStore) {
  const [savedOverlayId, setSavedOverlayId] = useState(mode.routeId);
  // The record waiting for a project, with the edit count it holds (taken when Save was pressed).
  const [pending, setPending] = useState<{ record: OverlayRecord; at: number } | null>(null);

  const createOverlay = useMutation({
    mutationFn: ({ projectId, record }: { projectId: string; record: OverlayRecord }) =>
      overlaysApi.createOverlay(projectId, { ...record }),
  });
  const updateOverlay = useMutation({
    mutationFn: ({ id, record }: { id: string; record: OverlayRecord }) => overlaysApi.updateOverlay(id, { ...record }),
  });
  const updateTemplate = useMutation({
    mutationFn: ({ id, record }: { id: string; record: { name: string; data: OverlayData } }) =>
      templatesApi.updateTemplate(id, { ...record }),
  });
  const saving = createOverlay.isPending || updateOverlay.isPending || updateTemplate.isPending;

  const markSaved = (at: number, doc: OverlayData) => store.setState({ savedEdits: at, savedDoc: doc });

  const submitOverlay = (record: OverlayRecord, at: number, chosenProject?: string) => {
    const saved = () => markSaved(at, record.data);
    if (savedOverlayId) {
      updateOverlay.mutate(
        { id: savedOverlayId, record },
        {
          onSuccess: () => {
            saved();
            toast.success("Overlay updated!");
          },
          onError: () => toast.error("Failed to update overlay"),
        },
      );
      return;
    }
    const projectId = chosenProject ?? mode.projectParam;
    if (!projectId) {
      toast.error("No project ID found");
      return;
    }
    createOverlay.mutate(
      { projectId, record },
      {
        onSuccess: (res) => {
          saved();
          toast.success("Overlay saved!");
          setSavedOverlayId(res.data.overlay.id);
        },
        onError: () => toast.error("Failed to save overlay"),
      },
    );
  };

  const saveDocument = () => {
    const { ready, elements, groups, name, edits } = store.getState();
    // Never write a document that did not load over the stored one.
    if (!ready) return;
    if (elements.length === 0) {
      toast.error("Canvas is empty");
      return;
    }
    if (mode.templateMode) {
      updateTemplate.mutate(
        { id: mode.templateId, record: { name, data: { elements, groups } } },
        {
          onSuccess: () => {
            markSaved(edits, { elements, groups });
            toast.success("Template updated!");
          },
          onError: () => toast.error("Failed to update template"),
        },
      );
      return;
    }
    const record: OverlayRecord = { name, canvasWidth: CANVAS_WIDTH, canvasHeight: CANVAS_HEIGHT, data: { elements, groups } };
    if (!mode.projectParam && !mode.existingMode) {
      setPending({ record, at: edits });
      return;
    }
    submitOverlay(record, edits);
  };

  return {
    saving,
    /** The overlay's id once it exists on the backend (never in template mode). */
    overlayId: mode.templateMode ? "" : savedOverlayId,
    saveDocument,
    /** A save waits for the project it goes to. */
    choosingProject: pending !== null,
    chooseProject: (projectId: string) => {
      if (!pending) return;
      setPending(null);
      submitOverlay(pending.record, pending.at, projectId);
    },
    dropPendingSave: () => setPending(null),
  };
}
