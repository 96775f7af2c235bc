import { Globe, Languages, Palette } from "lucide-react";
import { useTranslation } from "react-i18next";
import { userApi } from "../../api/endpoints";
import { useCurrentUser } from "../../auth/useCurrentUser";
import { Button } from "../../components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/card";
import type { DesktopSettingsValues } from "../../desktop/desktopSettings";

const THEMES = ["Light", "Dark", "System"];
const LANGUAGES = [
  { code: "de", label: "german" },
  { code: "en", label: "english" },
] as const;

export function GeneralTab({ config }: { config: DesktopSettingsValues }) {
  const { t, i18n } = useTranslation("settings");
  const { data: user } = useCurrentUser();
  const current = i18n.resolvedLanguage ?? i18n.language;

  const chooseLanguage = async (code: string) => {
    await i18n.changeLanguage(code);
    if (!user) return;
    try {
      await userApi.updateSettings({ language: code });
      localStorage.setItem("user", JSON.stringify({ ...user, language: code }));
    } catch {
      // the interface language has changed already; the backend copy follows next time
    }
  };

  return (
    <div className="flex flex-col gap-4">
      <Card>
        <CardHeader>
          <CardTitle>{t("appearance")}</CardTitle>
        </CardHeader>
        <CardContent className="flex flex-col gap-5">
          <div className="flex flex-col gap-2">
            <div className="flex items-center gap-2 text-sm font-medium">
              <Palette className="size-4 text-muted-foreground" />
              {t("theme")}
            </div>
            <div className="flex gap-2">
              {THEMES.map((theme) => (
                <Button key={theme} variant="outline" size="sm" disabled>
                  {theme}
                </Button>
              ))}
            </div>
            <p className="text-xs text-muted-foreground">{t("themeComingSoon")}</p>
          </div>
          <div className="flex flex-col gap-2">
            <div className="flex items-center gap-2 text-sm font-medium">
              <Languages className="size-4 text-muted-foreground" />
              {t("language")}
            </div>
            <div className="flex gap-2">
              {LANGUAGES.map(({ code, label }) => (
                <Button
                  key={code}
                  size="sm"
                  variant={current === code ? "default" : "outline"}
                  aria-pressed={current === code}
                  onClick={() => void chooseLanguage(code)}
                >
                  {t(label)}
                </Button>
              ))}
            </div>
          </div>
        </CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle>{t("api")}</CardTitle>
        </CardHeader>
        <CardContent className="flex flex-col gap-2">
          <div className="flex items-center gap-2 text-sm font-medium">
            <Globe className="size-4 text-muted-foreground" />
            {t("defaultDomainApiUrl")}
          </div>
          <div className="rounded-lg border bg-muted/40 px-3 py-2 font-mono text-sm break-all">{config.apiUrl}</div>
          <p className="text-xs text-muted-foreground">{t("readOnlyBuildTime")}</p>
        </CardContent>
      </Card>
    </div>
  );
}
