import { Calendar, LogOut, Mail, Shield, User } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useCurrentUser } from "../../auth/useCurrentUser";
import { formatDate } from "../../i18n/dates";
import { Button } from "../../components/ui/button";
import { Card, CardContent } from "../../components/ui/card";
import { mergeClasses } from "../../components/ui/mergeClasses";
import { destructiveOutline } from "./SettingRow";

/** "ADMIN" → "Admin"; a missing role counts as a plain user. */
export function roleLabel(role: string | undefined): string {
  const lower = (role || "USER").toLowerCase();
  return lower.charAt(0).toUpperCase() + lower.slice(1);
}

export function memberSinceLabel(createdAt: string | undefined, notAvailable: string, language: string): string {
  const date = createdAt ? new Date(createdAt) : null;
  return date && !Number.isNaN(date.getTime()) ? formatDate(createdAt, language) : notAvailable;
}

function InfoRow({ icon, tint, label, value }: { icon: ReactNode; tint: string; label: string; value: string }) {
  return (
    <div className="flex items-center gap-3">
      <span className={mergeClasses("flex size-9 shrink-0 items-center justify-center rounded-lg [&_svg]:size-4", tint)}>
        {icon}
      </span>
      <div className="min-w-0">
        <div className="text-xs text-muted-foreground">{label}</div>
        <div className="truncate text-sm font-medium">{value}</div>
      </div>
    </div>
  );
}

export function AccountTab({ onLogout }: { onLogout: () => void }) {
  const { t, i18n } = useTranslation("settings");
  const { data: user } = useCurrentUser();
  if (!user) return <p className="text-sm text-muted-foreground">{t("pleaseLogin")}</p>;
  const name = user.twitchUsername;

  return (
    <div className="flex flex-col gap-4">
      <Card>
        <CardContent className="flex flex-col gap-4">
          <div className="flex items-center gap-4">
            {user.twitchAvatarUrl ? (
              <img src={user.twitchAvatarUrl} alt={name || t("user")} className="size-16 rounded-full object-cover" />
            ) : (
              <span className="flex size-16 items-center justify-center rounded-full bg-linear-to-br from-primary to-cyan text-primary-foreground">
                <User className="size-7" />
              </span>
            )}
            <div>
              <div className="text-lg font-semibold">{name ? `Twitch: ${name}` : t("profile")}</div>
              <div className="text-sm text-muted-foreground">{name ? t("linkedTwitchAccount") : t("yourAccountInfo")}</div>
            </div>
          </div>
          <div className="grid gap-4 border-t pt-4 sm:grid-cols-2">
            {name && <InfoRow icon={<User />} tint="bg-cyan/10 text-cyan" label={t("twitchUsername")} value={name} />}
            <InfoRow icon={<Mail />} tint="bg-lime/10 text-lime" label={t("email")} value={user.email || t("notAvailable")} />
            <InfoRow icon={<Shield />} tint="bg-violet/10 text-violet" label={t("role")} value={roleLabel(user.role)} />
            <InfoRow
              icon={<Calendar />}
              tint="bg-primary/10 text-primary"
              label={t("memberSince")}
              value={memberSinceLabel(user.createdAt, t("notAvailable"), i18n.resolvedLanguage ?? i18n.language)}
            />
          </div>
        </CardContent>
      </Card>
      <Card>
        <CardContent>
          <Button
            variant="outline"
            className={destructiveOutline}
            onClick={onLogout}
          >
            <LogOut />
            {t("logoutAndClear")}
          </Button>
        </CardContent>
      </Card>
    </div>
  );
}
