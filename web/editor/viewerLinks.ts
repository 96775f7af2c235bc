import { useEffect, useState } from "react";
import toast from "react-hot-toast";
import { overlayViewerUrl } from "../pages/projectActions";

/**
 * Writes text to the clipboard; false when there is no clipboard (an insecure page,
 * a web view without it) or the write was refused.
 */
export async function copyToClipboard(text: string): Promise<boolean> {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  if (!clipboard || typeof clipboard.writeText !== "function") return false;
  try {
    await clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

/** The editor's live preview and OBS link for the overlay id in use (empty before the first save). */
export function useViewerLinks(overlayId: string) {
  // When the link was last copied: the button shows a check mark for 2 s after each copy.
  const [copiedAt, setCopiedAt] = useState<number | null>(null);
  useEffect(() => {
    if (copiedAt === null) return;
    const timer = setTimeout(() => setCopiedAt(null), 2000);
    return () => clearTimeout(timer);
  }, [copiedAt]);

  const openLivePreview = () => {
    if (!overlayId) {
      toast.error("Please save the overlay first to open live preview");
      return;
    }
    const win = window.open(overlayViewerUrl(overlayId, "live"), "_blank", "width=1920,height=1080");
    if (!win) toast.error("Please allow popups for preview functionality");
  };

  const copyObsLink = async () => {
    if (!overlayId) {
      toast.error("Please save the overlay first");
      return;
    }
    if (!(await copyToClipboard(overlayViewerUrl(overlayId, "static")))) {
      toast.error("Failed to copy link");
      return;
    }
    setCopiedAt(Date.now());
    toast.success("OBS Link copied!");
  };

  return { obsCopied: copiedAt !== null, openLivePreview, copyObsLink };
}
