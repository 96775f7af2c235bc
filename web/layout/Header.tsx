import { Bell, LogOut, Search, User } from "lucide-react";
import { useTranslation } from "react-i18next";
import { PLACEHOLDER_EMAIL } from "../auth/session";
import { useCurrentUser } from "../auth/useCurrentUser";
import { useLogout } from "../auth/useLogout";
import { Button } from "../components/ui/button";
import { Input } from "../components/ui/deferred-input";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../components/ui/deferred-menu";
import { NativeSelect } from "../components/ui/native-select";
import { deferredModule } from "../routing/deferredModule";
import { afterFirstScreen } from "../splash/splashFade";
import { useHeaderContext } from "./HeaderProvider";

// The bell, its tooltip and the header's update check are not needed to draw the
// first screen (the check takes longer than that anyway): they arrive right after it.
const updateBell = deferredModule(() => import("./UpdateBell"));
afterFirstScreen(updateBell.load);

export function Header() {
  const { t } = useTranslation();
  const { config, searchTerm, setSearchTerm, filter, setFilter } = useHeaderContext();
  const { data: user } = useCurrentUser();
  const logout = useLogout();
  const bell = updateBell.useLoaded();

  const email = user?.email || PLACEHOLDER_EMAIL;
  const displayName = user?.twitchUsername || user?.email?.split("@")[0] || t("user");

  return (
    <header className="sticky top-0 z-20 flex h-14 shrink-0 items-center justify-between gap-4 border-b bg-card px-6">
      {/* The screen's controls take the room the indicators leave: in a narrow window the
          search and the filter shrink (to 7 and 5 rem), and the user's name and address
          are cut shorter below 1024 px, so the bar never grows wider than the window.
          The filter is at least 8 rem wide and as wide as its longest option. */}
      <div className="flex min-w-0 flex-1 items-center gap-3">
        {config?.showSearch && (
          <div className="relative w-80 min-w-28">
            <Search className="pointer-events-none absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-muted-foreground" />
            <Input
              value={searchTerm}
              onChange={(e) => setSearchTerm(e.target.value)}
              placeholder={config.searchPlaceholder || t("search")}
              className="pl-8"
            />
          </div>
        )}
        {config?.showFilter && config.filterOptions && (
          <NativeSelect className="h-8 w-max min-w-20 lg:min-w-32 lg:shrink-0" value={filter} onChange={(e) => setFilter(e.target.value)}>
            {config.filterOptions.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </NativeSelect>
        )}
      </div>

      <div className="flex shrink-0 items-center gap-2">
        {bell && <bell.UpdateBell />}

        <DropdownMenu>
          <DropdownMenuTrigger render={<Button variant="ghost" size="icon" aria-label={t("noNotifications")} />}>
            <Bell className="size-5" />
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end" className="w-72">
            <div className="px-2 py-6 text-center text-sm text-muted-foreground">{t("noNotifications")}</div>
          </DropdownMenuContent>
        </DropdownMenu>

        <div className="ml-2 border-l pl-4">
          <DropdownMenu>
            <DropdownMenuTrigger
              data-testid="user-menu"
              className="flex cursor-pointer items-center gap-3 rounded-lg px-1 py-1 outline-none hover:bg-muted/50"
            >
              <div className="hidden max-w-32 min-w-0 text-right sm:block lg:max-w-48">
                <div className="truncate text-sm leading-tight font-medium">{displayName}</div>
                <div className="truncate text-xs text-muted-foreground">{email}</div>
              </div>
              {user?.twitchAvatarUrl ? (
                <img src={user.twitchAvatarUrl} alt="" className="size-8 shrink-0 rounded-full ring-2 ring-primary" />
              ) : (
                <span className="flex size-8 shrink-0 items-center justify-center rounded-full bg-linear-to-br from-primary to-cyan text-primary-foreground">
                  <User className="size-4" />
                </span>
              )}
            </DropdownMenuTrigger>
            <DropdownMenuContent align="end" className="w-max max-w-80 min-w-48">
              <div className="border-b px-2 py-2">
                <div className="text-sm font-medium">{displayName}</div>
                <div className="text-xs break-all text-muted-foreground">{email}</div>
              </div>
              <DropdownMenuItem variant="destructive" className="mt-1" onClick={() => void logout()}>
                <LogOut />
                {t("logout")}
              </DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
        </div>
      </div>
    </header>
  );
}
