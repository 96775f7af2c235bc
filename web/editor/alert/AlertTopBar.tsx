import { ArrowLeft, Check, Copy, LayoutGrid, Monitor, Redo2, Save, Undo2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { Button } from "../../components/ui/button";
import { Tip } from "../../components/ui/tooltip";
import { ALERT_EVENT_TYPES } from "../../pages/alerts/alertEvents";
import { NativeSelect } from "../../components/ui/native-select";

export interface AlertTopBarProps {
  name: string;
  eventType: string;
  canUndo: boolean;
  canRedo: boolean;
  showGrid: boolean;
  /** Set when the template is stored: the OBS button copies its viewer address. */
  savedId: string;
  obsCopied: boolean;
  canSave: boolean;
  /** The name and event type take no input (the stored template is still on its way). */
  locked?: boolean;
  onName: (name: string) => void;
  onEventType: (eventType: string) => void;
  onUndo: () => void;
  onRedo: () => void;
  onToggleGrid: () => void;
  onCopyObsUrl: () => void;
  onPreview: () => void;
  onSave: () => void;
}

export function AlertTopBar(p: AlertTopBarProps) {
  const { t } = useTranslation("alerts");
  return (
    <header className="flex h-14 shrink-0 items-center gap-3 border-b border-border bg-card px-4">
      <Link to="/alerts" aria-label={t("title")} className="text-muted-foreground hover:text-foreground">
        <ArrowLeft className="size-5" />
      </Link>
      <input
        data-testid="alert-name"
        aria-label={t("alertNamePlaceholder")}
        placeholder={t("alertNamePlaceholder")}
        value={p.name}
        disabled={p.locked}
        onChange={(e) => p.onName(e.target.value)}
        className="w-48 min-w-24 shrink bg-transparent font-bold outline-none placeholder:text-muted-foreground"
      />
      <NativeSelect
        className="w-40 min-w-28 shrink"
        data-testid="alert-event-type"
        aria-label={t("eventType")}
        value={p.eventType}
        disabled={p.locked}
        onChange={(e) => p.onEventType(e.target.value)}
      >
        {ALERT_EVENT_TYPES.map((e) => (
          <option key={e.value} value={e.value}>
            {t(e.value)}
          </option>
        ))}
      </NativeSelect>
      <div className="flex-1" />
      <Tip side="bottom" text={t("undo")}>
        <Button size="icon-sm" variant="ghost" aria-label={t("undo")} data-testid="alert-undo" disabled={!p.canUndo} onClick={p.onUndo}>
          <Undo2 />
        </Button>
      </Tip>
      <Tip side="bottom" text={t("redo")}>
        <Button size="icon-sm" variant="ghost" aria-label={t("redo")} data-testid="alert-redo" disabled={!p.canRedo} onClick={p.onRedo}>
          <Redo2 />
        </Button>
      </Tip>
      <Tip side="bottom" text={t("toggleGrid")}>
        <Button size="sm" variant={p.showGrid ? "default" : "ghost"} onClick={p.onToggleGrid}>
          <LayoutGrid />
          {t("grid")}
        </Button>
      </Tip>
      {p.savedId && (
        <Button size="sm" variant="outline" data-testid="alert-obs-url" onClick={p.onCopyObsUrl}>
          {p.obsCopied ? <Check /> : <Copy />}
          OBS URL
        </Button>
      )}
      <Button size="sm" variant="outline" data-testid="alert-preview" onClick={p.onPreview}>
        <Monitor />
        {t("common:preview")}
      </Button>
      <Button size="sm" data-testid="alert-save" disabled={!p.canSave} onClick={p.onSave}>
        <Save />
        {t("common:save")}
      </Button>
    </header>
  );
}
