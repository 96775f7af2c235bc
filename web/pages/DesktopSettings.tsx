import { Download, Globe, LoaderCircle, LogOut, Minimize2, Monitor, Save, Server } from "lucide-react";
import { useEffect, useId, useRef, useState, type ChangeEvent, type ComponentProps, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Spinner } from "../components/Spinner";
import { Button } from "../components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "../components/ui/card";
import { Input } from "../components/ui/input";
import { mergeClasses } from "../components/ui/mergeClasses";
import { getConfig, getServerStatus, setConfig } from "../desktop/commands";
import {
  defaultDesktopSettings,
  loggableConfig,
  numberFieldValue,
  readDesktopConfig,
  settingsLogout,
  toConfigPayload,
  type DesktopSettingsValues,
} from "../desktop/desktopSettings";
import { useLocalServer, useSavedLabel } from "../desktop/settingsState";
import { useUpdateFlow } from "../desktop/updateFlow";
import { destructiveOutline } from "./settings/SettingRow";
import { ToggleSwitch } from "./settings/ToggleSwitch";
import { UpdateBlock } from "./settings/UpdateBlock";

const LOG = "[DesktopSettings]";
const TRAY_HINT = "Tray icon actions: Click to show/hide, double-click to toggle, right-click for menu.";

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

function SettingsCard({ icon, title, children }: { icon: ReactNode; title: string; children: ReactNode }) {
  return (
    <Card>
      <CardHeader>
        <CardTitle className="flex items-center gap-2 [&_svg]:size-4 [&_svg]:text-primary">
          {icon}
          {title}
        </CardTitle>
      </CardHeader>
      <CardContent className="flex flex-col gap-3">{children}</CardContent>
    </Card>
  );
}

const Hint = ({ children }: { children: ReactNode }) => <p className="text-xs text-muted-foreground">{children}</p>;

function Field({ label, hint, className, ...input }: { label: string; hint?: string } & ComponentProps<typeof Input>) {
  const id = useId();
  return (
    <div className={mergeClasses("flex flex-col gap-2", className)}>
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      <Input id={id} {...input} />
      {hint && <Hint>{hint}</Hint>}
    </div>
  );
}

interface SwitchRowProps {
  label: string;
  hint: string;
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
}

function SwitchRow({ label, hint, checked, onCheckedChange }: SwitchRowProps) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div>
        <div className="text-sm font-medium">{label}</div>
        <Hint>{hint}</Hint>
      </div>
      <ToggleSwitch aria-label={label} checked={checked} onCheckedChange={onCheckedChange} />
    </div>
  );
}

/**
 * All seven desktop settings on one page, reached by its address only. It calls the
 * native side without a desktop test: outside the app its load fails and says so.
 */
export function DesktopSettings() {
  const { t } = useTranslation("settings");
  const [form, setForm] = useState<DesktopSettingsValues>(defaultDesktopSettings);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [saved, flashSaved] = useSavedLabel();
  const server = useLocalServer();
  const showServer = server.show;
  const update = useUpdateFlow();
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    console.log(`${LOG} Loading config...`);
    Promise.all([getConfig(), getServerStatus()]).then(
      ([reply, status]) => {
        if (!mounted.current) return;
        console.log(`${LOG} Config loaded:`, loggableConfig(reply));
        setForm(readDesktopConfig(reply));
        showServer(status);
        setLoading(false);
      },
      (err) => {
        if (!mounted.current) return;
        console.error(`${LOG} Failed to load config:`, err);
        setError(`Failed to load config: ${errorText(err)}`);
        setLoading(false);
      },
    );
    return () => {
      mounted.current = false;
    };
  }, [showServer]);

  const set = <K extends keyof DesktopSettingsValues>(key: K, value: DesktopSettingsValues[K]) =>
    setForm((f) => ({ ...f, [key]: value }));
  // A field bound to a text or number setting; an empty number field gives 0.
  const bind = (key: "apiUrl" | "localServerPort" | "obsHost" | "obsPort" | "obsPassword") => ({
    value: form[key],
    onChange: (e: ChangeEvent<HTMLInputElement>) =>
      set(key, typeof form[key] === "number" ? numberFieldValue(e.target.value) : e.target.value),
  });
  const flag = (key: "minimizeToTray" | "autoCheckUpdates") => ({
    checked: form[key],
    onCheckedChange: (checked: boolean) => set(key, checked),
  });

  const save = async () => {
    try {
      await setConfig(toConfigPayload(form));
      flashSaved();
    } catch (err) {
      setError(`Failed to save config: ${errorText(err)}`);
    }
  };

  const logout = async () => {
    try {
      await settingsLogout();
    } catch (err) {
      setError(`Failed to logout: ${errorText(err)}`);
    }
  };

  const toggleServer = async () => {
    try {
      await server.toggle();
    } catch (err) {
      setError(`${server.running ? "Failed to stop server: " : "Failed to start server: "}${errorText(err)}`);
    }
  };

  const install = async () => {
    try {
      await update.install();
    } catch (err) {
      setError(`Failed to install update: ${errorText(err)}`);
    }
  };

  if (loading) {
    return (
      <div className="flex min-h-[400px] items-center justify-center">
        <Spinner className="size-8" />
      </div>
    );
  }
  if (error) {
    return (
      <div className="mx-auto max-w-2xl p-8">
        <div
          role="alert"
          className="rounded-lg border border-destructive/40 bg-destructive/10 p-4 text-sm text-destructive"
        >
          {error}
        </div>
      </div>
    );
  }

  console.log(`${LOG} Rendering App Updates section`);

  return (
    <div className="h-full overflow-y-auto">
      <div className="mx-auto flex max-w-2xl flex-col gap-6 p-8">
        <div>
          <h1 className="flex items-center gap-2 text-2xl font-bold">
            <Monitor className="size-6 text-primary" />
            {t("desktopSettings")}
          </h1>
          <p className="mt-1 text-muted-foreground">{t("desktopSettingsDescription")}</p>
        </div>

        <SettingsCard icon={<Globe />} title={t("serverConnection")}>
          <Field
            label={t("apiDomain")}
            hint={t("apiDomainHint")}
            type="url"
            placeholder={defaultDesktopSettings.apiUrl}
            {...bind("apiUrl")}
          />
        </SettingsCard>

        <SettingsCard icon={<Server />} title={t("localServer")}>
          <Field
            label={t("port")}
            hint={t("localServerHint")}
            type="number"
            min={1024}
            max={65535}
            {...bind("localServerPort")}
          />
          <div className="flex items-center justify-between gap-3 border-t pt-3">
            <div className="flex items-center gap-2 text-sm">
              {t("status")}:
              <span
                className={mergeClasses(
                  "rounded-full px-2 py-0.5 text-xs font-medium",
                  server.running ? "bg-green-500/15 text-green-500" : "bg-muted text-muted-foreground",
                )}
              >
                {server.running ? t("runningOnPort", { port: server.port }) : t("stopped")}
              </span>
            </div>
            <Button
              variant={server.running ? "outline" : "default"}
              className={server.running ? destructiveOutline : undefined}
              disabled={server.busy}
              onClick={() => void toggleServer()}
            >
              {server.busy ? <LoaderCircle className="animate-spin" /> : <Server />}
              {server.running ? t("stopServer") : t("startServer")}
            </Button>
          </div>
        </SettingsCard>

        <SettingsCard icon={<Monitor />} title={t("obsWebSocket")}>
          <div className="flex gap-3">
            <Field className="flex-1" label={t("host")} {...bind("obsHost")} />
            <Field className="w-32" label={t("port")} type="number" {...bind("obsPort")} />
          </div>
          <Field
            label={t("password")}
            type="password"
            autoComplete="off"
            placeholder={t("obsPasswordPlaceholder")}
            {...bind("obsPassword")}
          />
        </SettingsCard>

        <SettingsCard icon={<Minimize2 />} title={t("systemTray")}>
          <SwitchRow label={t("minimizeToTray")} hint={t("minimizeToTrayHint")} {...flag("minimizeToTray")} />
          <p className="border-t pt-3 text-xs text-muted-foreground">{TRAY_HINT}</p>
        </SettingsCard>

        <SettingsCard icon={<Download />} title={t("appUpdates")}>
          <SwitchRow label={t("autoCheckUpdates")} hint={t("autoCheckUpdatesHint")} {...flag("autoCheckUpdates")} />
          <div className="border-t pt-3">
            <UpdateBlock
              layout="page"
              updateStatus={update.updateStatus}
              updateVersion={update.updateVersion}
              updateNotes={update.updateNotes}
              updateLoading={update.updateLoading}
              updateError={update.updateError}
              updateInstalled={update.updateInstalled}
              onCheckUpdate={() => void update.manualCheck()}
              onInstallUpdate={() => void install()}
            />
          </div>
        </SettingsCard>

        <div className="flex gap-3">
          <Button size="lg" onClick={() => void save()}>
            <Save />
            {saved ? t("saved") : t("saveSettings")}
          </Button>
          <Button size="lg" variant="outline" className={destructiveOutline} onClick={() => void logout()}>
            <LogOut />
            {t("logoutAndClear")}
          </Button>
        </div>
      </div>
    </div>
  );
}
