import { Check, Copy, Play, SquarePen, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { Button, buttonVariants } from "../../components/ui/button";
import { Card, CardContent } from "../../components/ui/card";
import { Tip } from "../../components/ui/tooltip";
import { mergeClasses } from "../../components/ui/mergeClasses";
import type { AlertTemplate } from "../../hooks/alerts";
import { eventBadgeClass, isKnownEventType } from "./alertEvents";

export interface AlertCardProps {
  alert: AlertTemplate;
  copied: boolean;
  onTrigger: () => void;
  onCopy: () => void;
  onDelete: () => void;
}

export function AlertCard({ alert, copied, onTrigger, onCopy, onDelete }: AlertCardProps) {
  const { t } = useTranslation("alerts");
  const eventLabel = isKnownEventType(alert.eventType) ? t(alert.eventType) : alert.eventType;
  return (
    <Card data-testid="alert-card">
      <CardContent className="flex flex-1 flex-col gap-3">
        <div className="flex items-center gap-2">
          <h3 className="min-w-0 flex-1 truncate font-semibold">{alert.name}</h3>
          <span className={mergeClasses("shrink-0 rounded-full px-2 py-0.5 text-xs font-medium", eventBadgeClass(alert.eventType))}>
            {eventLabel}
          </span>
        </div>
        <div className="flex flex-col gap-1 text-xs text-muted-foreground">
          <p>
            {alert.canvasWidth}x{alert.canvasHeight} {t("px")}
          </p>
          <p>
            {t("duration")}: {alert.duration}ms
          </p>
          <p>
            {t("animationIn")}: {alert.animationIn} / {t("animationOut")}: {alert.animationOut}
          </p>
          {alert.soundFileId && <p>{t("soundEnabled")}</p>}
        </div>
        <div className="mt-auto flex items-center gap-1">
          <Link to={`/alerts/${encodeURIComponent(alert.id)}/edit`} className={buttonVariants({ variant: "outline", size: "sm", className: "flex-1" })}>
            <SquarePen />
            {t("edit")}
          </Link>
          <Tip text={t("testTrigger")}>
            <Button size="icon-sm" variant="ghost" aria-label={t("testTrigger")} data-testid="alert-trigger" onClick={onTrigger}>
              <Play />
            </Button>
          </Tip>
          <Tip text={t("copyObsUrl")}>
            <Button size="icon-sm" variant="ghost" aria-label={t("copyObsUrl")} data-testid="alert-copy" data-copied={copied} onClick={onCopy}>
              {copied ? <Check className="text-lime" /> : <Copy />}
            </Button>
          </Tip>
          <Button
            size="icon-sm"
            variant="ghost"
            className="text-destructive"
            aria-label={t("common:delete")}
            data-testid="alert-delete"
            onClick={onDelete}
          >
            <Trash2 />
          </Button>
        </div>
      </CardContent>
    </Card>
  );
}
