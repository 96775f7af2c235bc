import { CircleCheck, CircleX, Globe, LoaderCircle, Minimize2, Monitor, Power, PowerOff, Save, Server } from "lucide-react";
import { useId, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/card";
import { Input } from "../../components/ui/input";
import { Tooltip, TooltipContent, TooltipTrigger } from "../../components/ui/tooltip";
import { numberFieldValue, type DesktopSettingsValues } from "../../desktop/desktopSettings";
import { destructiveOutline, SettingRow } from "./SettingRow";
import { ToggleSwitch } from "./ToggleSwitch";

export interface IntegrationsTabProps {
  config: DesktopSettingsValues;
  setConfig: (config: DesktopSettingsValues) => void;
  serverRunning: boolean;
  serverPort: number;
  serverLoading: boolean;
  obsConnected: boolean;
  obsLoading: boolean;
  /** The native side's reason for the last failed connect or disconnect. */
  obsError: string | null;
  desktopLoading: boolean;
  /** Why the stored settings could not be read; editing and saving stay off then. */
  loadError?: string | null;
  saved: boolean;
  onSave: () => void;
  onToggleServer: () => void;
  onToggleObs: () => void;
}

/** A green check or a red cross whose meaning is in its tooltip (and its accessible name). */
export function StatusIcon({ ok, label }: { ok: boolean; label: string }) {
  return (
    <Tooltip>
      <TooltipTrigger render={<span role="img" aria-label={label} className="inline-flex" />}>
        {ok ? <CircleCheck className="size-5 text-green-500" /> : <CircleX className="size-5 text-red-500" />}
      </TooltipTrigger>
      <TooltipContent>{label}</TooltipContent>
    </Tooltip>
  );
}

function Section({ icon, title, htmlFor, children }: { icon: ReactNode; title: string; htmlFor?: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-2 border-t pt-4">
      <label htmlFor={htmlFor} className="flex items-center gap-2 text-sm font-medium [&_svg]:size-4 [&_svg]:text-muted-foreground">
        {icon}
        {title}
      </label>
      {children}
    </div>
  );
}

export function IntegrationsTab(props: IntegrationsTabProps) {
  const { config, setConfig, serverRunning, serverPort, serverLoading, obsConnected, obsLoading, desktopLoading, saved } = props;
  const { t } = useTranslation("settings");
  const id = useId();
  // Edits made before the stored values arrive would be replaced by them.
  const locked = desktopLoading || (props.loadError ?? null) !== null;
  const set = <K extends keyof DesktopSettingsValues>(key: K, value: DesktopSettingsValues[K]) =>
    setConfig({ ...config, [key]: value });

  return (
    <Card>
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <Monitor className="size-4 text-primary" />
          {t("desktopIntegrations")}
        </CardTitle>
        <p className="text-sm text-muted-foreground">{t("desktopIntegrationsDesc")}</p>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        <Section icon={<Globe />} title={t("apiDomain")}>
          <div className="rounded-lg border bg-muted/40 px-3 py-2 font-mono text-sm break-all">{config.apiUrl}</div>
        </Section>

        <Section icon={<Server />} title={t("localServerPort")} htmlFor={`${id}-server-port`}>
          <Input
            id={`${id}-server-port`}
            type="number"
            min={1024}
            max={65535}
            value={config.localServerPort}
            disabled={locked}
            onChange={(e) => set("localServerPort", numberFieldValue(e.target.value))}
          />
          <div className="flex items-center gap-3">
            <StatusIcon
              ok={serverRunning}
              label={serverRunning ? t("serverRunningOnPort", { port: serverPort }) : t("serverStopped")}
            />
            <Button
              size="sm"
              variant={serverRunning ? "outline" : "default"}
              className={serverRunning ? destructiveOutline : undefined}
              disabled={serverLoading || desktopLoading}
              onClick={props.onToggleServer}
            >
              {serverLoading && <LoaderCircle className="animate-spin" />}
              {serverRunning ? t("stopServer") : t("startServer")}
            </Button>
          </div>
        </Section>

        <Section icon={<Monitor />} title={t("obsWebSocket")}>
          <div className="flex gap-2">
            <Input
              aria-label={t("host")}
              placeholder={t("host")}
              value={config.obsHost}
              disabled={locked}
              onChange={(e) => set("obsHost", e.target.value)}
            />
            <Input
              aria-label={t("port")}
              type="number"
              placeholder={t("port")}
              className="w-32"
              value={config.obsPort}
              disabled={locked}
              onChange={(e) => set("obsPort", numberFieldValue(e.target.value))}
            />
          </div>
          <Input
            aria-label={t("password")}
            type="password"
            autoComplete="off"
            placeholder={t("obsPasswordPlaceholder")}
            value={config.obsPassword}
            disabled={locked}
            onChange={(e) => set("obsPassword", e.target.value)}
          />
          <div className="flex items-center gap-3">
            <StatusIcon ok={obsConnected} label={obsConnected ? t("obsWebSocketConnected") : t("obsWebSocketDisconnected")} />
            <Button
              size="sm"
              variant={obsConnected ? "outline" : "default"}
              className={obsConnected ? destructiveOutline : undefined}
              disabled={obsLoading || desktopLoading}
              onClick={props.onToggleObs}
            >
              {obsLoading ? <LoaderCircle className="animate-spin" /> : obsConnected ? <PowerOff /> : <Power />}
              {obsConnected ? t("disconnect") : t("connect")}
            </Button>
          </div>
          {props.obsError !== null && (
            <p role="alert" className="text-sm break-words text-destructive">
              {t("obsConnectFailed", { error: props.obsError })}
            </p>
          )}
        </Section>

        <SettingRow icon={<Minimize2 />} title={t("minimizeToTray")} description={t("minimizeToTrayHint")}>
          <ToggleSwitch
            aria-label={t("minimizeToTray")}
            checked={config.minimizeToTray}
            disabled={locked}
            onCheckedChange={(checked) => set("minimizeToTray", checked)}
          />
        </SettingRow>

        <div className="flex flex-col gap-2 border-t pt-4">
          {props.loadError != null && (
            <p role="alert" className="text-sm break-words text-destructive">
              {t("configLoadFailed", { error: props.loadError })}
            </p>
          )}
          <Button size="sm" className="self-start" disabled={locked} onClick={props.onSave}>
            <Save />
            {saved ? t("saved") : t("saveSettings")}
          </Button>
        </div>
      </CardContent>
    </Card>
  );
}
