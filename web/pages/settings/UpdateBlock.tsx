import { Download, LoaderCircle, RefreshCw } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/button";
import { APP_VERSION, type UpdateStatus } from "../../desktop/updateFlow";

export interface UpdateBlockProps {
  updateStatus: UpdateStatus;
  updateVersion: string | null;
  updateNotes: string | null;
  updateLoading: boolean;
  /** Why the last install failed. */
  updateError: string | null;
  /** Installed; the program restarts in a moment. */
  updateInstalled: boolean;
  onCheckUpdate: () => void;
  onInstallUpdate: () => void;
  /** "about": install beside the check button; "page": install below the notes, full size. */
  layout: "about" | "page";
}

/** Current version, status line, check and install; the state belongs to the caller. */
export function UpdateBlock({
  updateStatus,
  updateVersion,
  updateNotes,
  updateLoading,
  updateError,
  updateInstalled,
  onCheckUpdate,
  onInstallUpdate,
  layout,
}: UpdateBlockProps) {
  const { t } = useTranslation("settings");
  const available = updateStatus === "available";
  const checking = updateStatus === "checking";

  const installButton = available && (
    <Button size={layout === "about" ? "sm" : "lg"} onClick={onInstallUpdate} disabled={updateLoading}>
      {updateLoading ? <LoaderCircle className="animate-spin" /> : <Download />}
      {updateLoading ? t("installing") : t("installUpdate")}
    </Button>
  );

  return (
    <div className="flex flex-col gap-3" data-testid="update-block">
      <div>
        <div className="text-sm font-medium">
          {t("currentVersion")}: {APP_VERSION}
        </div>
        <div className="mt-1" role="status">
          {updateInstalled ? (
            <span className="flex items-center gap-1.5 text-sm text-green-500">
              <LoaderCircle className="size-3.5 animate-spin" />
              {t("updateInstalledRestarting")}
            </span>
          ) : available && updateVersion !== null ? (
            <span className="text-sm text-green-500">{t("updateAvailable", { version: updateVersion })}</span>
          ) : checking ? (
            <span className="flex items-center gap-1.5 text-sm text-muted-foreground">
              <LoaderCircle className="size-3.5 animate-spin" />
              {t("checkingForUpdates")}
            </span>
          ) : updateStatus === "error" ? (
            <span className="text-sm text-destructive">{t("checkFailed")}</span>
          ) : (
            <span className="text-xs text-muted-foreground">{t("noUpdates")}</span>
          )}
        </div>
      </div>

      <div className="flex flex-wrap items-center gap-2">
        <Button variant="outline" size="sm" onClick={onCheckUpdate} disabled={checking}>
          {checking ? <LoaderCircle className="animate-spin" /> : <RefreshCw />}
          {t("checkNow")}
        </Button>
        {layout === "about" && installButton}
      </div>

      {updateError !== null && (
        <p role="alert" className="text-sm break-words text-destructive">
          {t("installFailed", { error: updateError })}
        </p>
      )}

      {available && !!updateNotes && (
        <div className="max-h-32 overflow-y-auto rounded-lg bg-muted p-3">
          <div className="mb-1 text-xs font-medium">{t("changelog")}</div>
          <pre className="font-sans text-xs whitespace-pre-wrap">{updateNotes}</pre>
        </div>
      )}
      {layout === "page" && installButton}
    </div>
  );
}
