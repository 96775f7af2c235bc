import { useTranslation } from "react-i18next";
import { Button } from "../components/ui/button";

/** What an editor shows instead of its canvas until the stored document is there: loading, or the failure and a retry. */
export function LoadNotice({ failed, message, onRetry }: { failed: boolean; message: string; onRetry: () => void }) {
  const { t } = useTranslation("common");
  if (!failed) return <p>{t("loading")}</p>;
  return (
    <>
      <p>{message}</p>
      <Button variant="outline" size="sm" onClick={onRetry}>
        {t("retry")}
      </Button>
    </>
  );
}
