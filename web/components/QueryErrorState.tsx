import { CircleAlert, RotateCw } from "lucide-react";
import { useTranslation } from "react-i18next";
import { backendErrorMessage, type ApiError } from "../api/client";
import { Button } from "./ui/button";
import { mergeClasses } from "./ui/mergeClasses";

/** What went wrong, in words a user can act on: the backend's message, else the kind of failure. */
export function useFailureText(error: unknown): string {
  const { t } = useTranslation();
  const status = (error as ApiError | undefined)?.response?.status;
  if (status === undefined) return t("serverUnreachable");
  return backendErrorMessage(error) ?? t("requestFailedStatus", { status });
}

/**
 * Shown in place of a list whose query failed, so that a failure never reads as
 * "nothing there". `onRetry` runs the query again.
 */
export function QueryErrorState({ error, onRetry, retrying, className }: { error: unknown; onRetry: () => void; retrying?: boolean; className?: string }) {
  const { t } = useTranslation();
  const detail = useFailureText(error);
  return (
    <div role="alert" className={mergeClasses("flex flex-col items-center gap-3 py-10 text-center", className)}>
      <CircleAlert className="size-10 text-destructive" />
      <p className="font-medium">{t("loadFailed")}</p>
      <p className="max-w-md text-sm break-words text-muted-foreground">{detail}</p>
      <Button variant="outline" onClick={onRetry} disabled={retrying}>
        <RotateCw className={retrying ? "animate-spin" : undefined} />
        {t("retry")}
      </Button>
    </div>
  );
}
