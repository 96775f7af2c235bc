import { useCallback } from "react";
import { useSearchParams } from "react-router";
import { isDesktop } from "../../desktop/core";

export type SettingsTabId = "account" | "general" | "player" | "integrations" | "about";

export interface SettingsTab {
  id: SettingsTabId;
  /** Key in the "settings" namespace. */
  label: string;
  desktopOnly: boolean;
}

export const settingsTabs: readonly SettingsTab[] = [
  { id: "account", label: "account", desktopOnly: false },
  { id: "general", label: "general", desktopOnly: false },
  { id: "player", label: "player", desktopOnly: false },
  { id: "integrations", label: "integrations", desktopOnly: true },
  { id: "about", label: "about", desktopOnly: false },
];

export function visibleSettingsTabs(desktop: boolean): SettingsTab[] {
  return settingsTabs.filter((tab) => desktop || !tab.desktopOnly);
}

/** The tab a `tab` query value opens: the named tab when it is visible, else the first. */
export function activeSettingsTab(param: string | null, desktop: boolean): SettingsTabId {
  const visible = visibleSettingsTabs(desktop);
  return visible.find((tab) => tab.id === param)?.id ?? visible[0].id;
}

/** The active tab, kept in the route's query so that links (the header's bell) can open one. */
export function useSettingsTab() {
  const [params, setParams] = useSearchParams();
  const desktop = isDesktop();
  const active = activeSettingsTab(params.get("tab"), desktop);
  const choose = useCallback((id: SettingsTabId) => setParams({ tab: id }), [setParams]);
  return { active, choose, tabs: visibleSettingsTabs(desktop) };
}
