import { useQuery } from "@tanstack/react-query";
import { useEffect } from "react";
import { overlaysApi, templatesApi } from "../api/endpoints";
import { receiveDocument, type EditorStore } from "./editorStore";
import { readOverlayData } from "./overlayModel";

export interface EditorMode {
  routeId: string;
  projectParam: string;
  templateId: string;
  /** "overlay/:id/edit" without a project: the stored overlay is edited. */
  existingMode: boolean;
  /** A template's content is edited. */
  templateMode: boolean;
}

export type LoadStatus = "none" | "loading" | "failed" | "loaded";

/**
 * Loads the stored overlay or template into the editor. Every reply is taken while
 * nothing unsaved would be lost; until the first one arrived the document cannot be edited.
 */
export function useEditorLoad(mode: EditorMode, store: EditorStore) {
  // gcTime 0: every visit loads the stored document afresh instead of showing an old copy.
  const overlayQuery = useQuery({
    queryKey: ["overlay", mode.routeId],
    queryFn: async () => (await overlaysApi.getOverlay(mode.routeId)).data.overlay,
    enabled: mode.existingMode,
    gcTime: 0,
  });
  const templateQuery = useQuery({
    queryKey: ["template", mode.templateId],
    queryFn: async () => (await templatesApi.getTemplate(mode.templateId)).data.template,
    enabled: mode.templateMode,
    gcTime: 0,
  });
  const query = mode.existingMode ? overlayQuery : mode.templateMode ? templateQuery : null;
  const stored = query?.data;

  useEffect(() => {
    if (!stored) return;
    receiveDocument(store, readOverlayData(stored.data), typeof stored.name === "string" ? stored.name : undefined);
  }, [stored, store]);

  const status: LoadStatus = !query ? "none" : stored ? "loaded" : query.isError ? "failed" : "loading";
  return {
    status,
    /** The project the stored overlay belongs to (existing overlays only). */
    projectId: overlayQuery.data?.projectId,
    retry: () => void query?.refetch(),
  };
}
