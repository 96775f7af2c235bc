import { Info, Music } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { defaultPlayerSettings, loadPlayerSettings, savePlayerSettings, type PlayerSettings } from "../../audio/playerSettings";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/card";
import { SettingRow } from "./SettingRow";
import { ToggleSwitch } from "./ToggleSwitch";

/** One field changed; auto-play cannot stay on once resuming is off. */
export function changePlayerSetting(settings: PlayerSettings, field: keyof PlayerSettings, value: boolean): PlayerSettings {
  const next = { ...settings, [field]: value };
  if (field === "resumePlaybackOnStartup" && !value) next.autoPlayOnResume = false;
  return next;
}

export function PlayerTab() {
  const { t } = useTranslation("settings");
  const [settings, setSettings] = useState<PlayerSettings>(defaultPlayerSettings);
  const [loaded, setLoaded] = useState(false);

  useEffect(() => {
    let mounted = true;
    void loadPlayerSettings().then((stored) => {
      if (!mounted) return;
      setSettings(stored);
      setLoaded(true);
    });
    return () => {
      mounted = false;
    };
  }, []);

  const change = (field: keyof PlayerSettings) => (value: boolean) => {
    const next = changePlayerSetting(settings, field, value);
    setSettings(next);
    void savePlayerSettings(next);
  };

  if (!loaded) {
    return (
      <Card aria-busy>
        <CardContent className="flex flex-col gap-3">
          <div className="h-4 w-1/3 animate-pulse rounded bg-muted" />
          <div className="h-4 w-2/3 animate-pulse rounded bg-muted" />
        </CardContent>
      </Card>
    );
  }

  return (
    <Card>
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <Music className="size-4 text-primary" />
          {t("playback")}
        </CardTitle>
      </CardHeader>
      <CardContent>
        <SettingRow title={t("resumeLastTrack")} description={t("resumeLastTrackDesc")}>
          <ToggleSwitch
            aria-label={t("resumeLastTrack")}
            checked={settings.resumePlaybackOnStartup}
            onCheckedChange={change("resumePlaybackOnStartup")}
          />
        </SettingRow>
        <SettingRow
          title={t("autoPlayWhenResuming")}
          description={t("autoPlayWhenResumingDesc")}
          disabled={!settings.resumePlaybackOnStartup}
        >
          <ToggleSwitch
            aria-label={t("autoPlayWhenResuming")}
            checked={settings.autoPlayOnResume}
            disabled={!settings.resumePlaybackOnStartup}
            onCheckedChange={change("autoPlayOnResume")}
          />
        </SettingRow>
        <SettingRow title={t("restoreQueue")} description={t("restoreQueueDesc")}>
          <ToggleSwitch
            aria-label={t("restoreQueue")}
            checked={settings.restoreQueueOnStartup}
            onCheckedChange={change("restoreQueueOnStartup")}
          />
        </SettingRow>
        <div className="flex items-start gap-2 border-t pt-4 text-xs text-muted-foreground">
          <Info className="mt-0.5 size-4 shrink-0" />
          <p>{t("playbackInfo")}</p>
        </div>
      </CardContent>
    </Card>
  );
}
