import { Bell, Plus } from "lucide-react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { alertsApi } from "../api/endpoints";
import { buttonVariants } from "../components/ui/button";
import { confirmDialog } from "../components/ui/confirm-dialog";
import { mergeClasses } from "../components/ui/mergeClasses";
import { useAlertTemplates, useDeleteAlertTemplate, useTriggerAlertTemplate } from "../hooks/alerts";
import { PageContainer } from "../layout/PageContainer";
import { AlertCard } from "./alerts/AlertCard";
import { FILTER_CHIPS, filterAlerts } from "./alerts/alertEvents";
import { TestEventPanel } from "./alerts/TestEventPanel";
import { useCopyMark } from "./alerts/useCopyMark";

export function AlertsPage() {
  const { t } = useTranslation("alerts");
  const alerts = useAlertTemplates();
  const deleteAlert = useDeleteAlertTemplate();
  const triggerAlert = useTriggerAlertTemplate();
  const [filter, setFilter] = useState("all");
  const { marked, copy } = useCopyMark(t("copyFailed"));

  const shown = useMemo(() => filterAlerts(alerts.data ?? [], filter), [alerts.data, filter]);

  const remove = async (id: string) => {
    if (await confirmDialog({ message: t("deleteConfirm"), destructive: true })) deleteAlert.mutate(id);
  };

  return (
    <PageContainer
      title={t("title")}
      description={t("description")}
      breadcrumbs={[{ label: t("title") }]}
      actions={
        <Link to="/alerts/new" className={buttonVariants()}>
          <Plus />
          {t("newAlert")}
        </Link>
      }
    >
      <div className="flex flex-wrap gap-2" role="group">
        {FILTER_CHIPS.map((chip) => (
          <button
            key={chip}
            type="button"
            data-testid={`alert-filter-${chip}`}
            aria-pressed={filter === chip}
            onClick={() => setFilter(chip)}
            className={mergeClasses(
              "cursor-pointer rounded-full px-3 py-1 text-sm font-medium transition-colors",
              filter === chip
                ? "bg-linear-to-r from-primary to-cyan text-primary-foreground shadow-[0_0_12px] shadow-primary/40"
                : "bg-muted text-muted-foreground hover:text-foreground",
            )}
          >
            {t(chip)}
          </button>
        ))}
      </div>

      <TestEventPanel />

      {alerts.isLoading ? (
        <p className="py-12 text-center text-muted-foreground">{t("loadingAlerts")}</p>
      ) : shown.length > 0 ? (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3">
          {shown.map((a) => (
            <AlertCard
              key={a.id}
              alert={a}
              copied={marked === a.id}
              onTrigger={() => triggerAlert.mutate({ id: a.id })}
              onCopy={() => void copy(a.id, alertsApi.getAlertLiveUrl(a.id))}
              onDelete={() => void remove(a.id)}
            />
          ))}
        </div>
      ) : (
        <div className="flex flex-col items-center gap-3 rounded-xl border-2 border-dashed border-border py-16 text-center">
          <Bell className="size-12 text-muted-foreground" />
          <p className="text-muted-foreground">{t("noAlertTemplates")}</p>
          <Link to="/alerts/new" className={buttonVariants({ variant: "outline" })}>
            {t("createFirstAlert")}
          </Link>
        </div>
      )}
    </PageContainer>
  );
}
