import logoUrl from "../assets/logo";
import { Bell, Bug, FileText, FolderOpen, Image, LayoutDashboard, Music, Settings, type LucideIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Link, useLocation } from "react-router";
import { mergeClasses } from "../components/ui/mergeClasses";
import { isDesktop } from "../desktop/core";

interface NavItem {
  name: string;
  path: string;
  icon: LucideIcon;
  desktopOnly?: boolean;
}

const NAVIGATION: { label: string; items: NavItem[] }[] = [
  {
    label: "overlayEditor",
    items: [
      { name: "dashboard", path: "/", icon: LayoutDashboard },
      { name: "projects", path: "/projects", icon: FolderOpen },
      { name: "templates", path: "/templates", icon: FileText },
      { name: "assets", path: "/assets", icon: Image },
      { name: "alerts", path: "/alerts", icon: Bell },
    ],
  },
  { label: "player", items: [{ name: "player", path: "/player", icon: Music }] },
  {
    label: "system",
    items: [
      { name: "settings", path: "/settings", icon: Settings },
      { name: "debugLogs", path: "/debug-logs", icon: Bug, desktopOnly: true },
    ],
  },
];

export function Sidebar() {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const desktop = isDesktop();

  return (
    <aside className="flex w-60 shrink-0 flex-col border-r bg-card">
      <Link
        to="/"
        className="relative flex items-center gap-3 bg-linear-to-r from-primary/10 to-lime/5 px-5 py-5 transition-opacity hover:opacity-80"
      >
        <img src={logoUrl} alt="Brevalon" className="size-9" />
        <div>
          <div className="text-lg leading-tight font-bold">
            <span className="text-foreground">Breva</span>
            <span className="text-[hsl(168,76%,42%)]">lon</span>
          </div>
          <div className="text-[11px] tracking-wide text-muted-foreground uppercase">{t("overlayEditor")}</div>
        </div>
      </Link>
      <nav className="flex flex-1 flex-col gap-5 overflow-y-auto px-3 py-4">
        {NAVIGATION.map((group) => (
          <div key={group.label} className="flex flex-col gap-1">
            <div className="px-3 pb-1 text-[10px] font-semibold tracking-wider text-muted-foreground uppercase">
              {t(group.label)}
            </div>
            {group.items
              .filter((item) => desktop || !item.desktopOnly)
              .map((item) => {
                const active = pathname === item.path;
                const Icon = item.icon;
                return (
                  <Link
                    key={item.path}
                    to={item.path}
                    data-active={active || undefined}
                    aria-current={active ? "page" : undefined}
                    className={mergeClasses(
                      "flex items-center gap-3 rounded-lg border border-transparent px-3 py-2 text-sm transition-colors",
                      active
                        ? "border-primary/30 bg-linear-to-r from-primary/20 to-cyan/10 text-primary"
                        : "text-muted-foreground hover:bg-accent hover:text-foreground",
                    )}
                  >
                    <Icon className={mergeClasses("size-5", active && "text-cyan")} />
                    <span className="flex-1">{t(item.name)}</span>
                    {active && <span className="size-1.5 rounded-full bg-lime" />}
                  </Link>
                );
              })}
          </div>
        ))}
      </nav>
    </aside>
  );
}
