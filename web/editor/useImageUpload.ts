import { useMutation } from "@tanstack/react-query";
import type { ChangeEvent } from "react";
import toast from "react-hot-toast";
import { assetsApi } from "../api/endpoints";
import { appendEditorLog } from "./editorLog";
import type { EditorStore } from "./editorStore";
import type { OverlayElement } from "./overlayTypes";

/** The properties panel's picture upload: the picture goes to the image selected when it is stored. */
export function useImageUpload(store: EditorStore, onUpdateElement: (id: string, changes: Partial<OverlayElement>) => void) {
  const upload = useMutation({
    mutationFn: (file: File) => assetsApi.uploadAsset(file),
  });
  const onFileChange = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    if (!file) return;
    if (!file.type.startsWith("image/")) {
      toast.error("Please select an image file");
      return;
    }
    upload.mutate(file, {
      onSuccess: (res) => {
        const src = `/api/assets/${res.data.asset.id}/file`;
        const { selectedElement, elements } = store.getState();
        appendEditorLog(`[OverlayEditor] upload success, setting src=${src} for element=${selectedElement ?? "null"}`);
        const target = elements.find((el) => el.id === selectedElement);
        if (target?.type === "image") onUpdateElement(target.id, { src });
        toast.success("Image uploaded!");
      },
      onError: () => toast.error("Failed to upload image"),
    });
    // Cleared so that the same file can be chosen again.
    e.target.value = "";
  };
  return { upload, onFileChange };
}
