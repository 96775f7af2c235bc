import { useTranslation } from "react-i18next";
import { useCurrentUser } from "../auth/useCurrentUser";
import { Spinner } from "../components/Spinner";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../components/ui/tabs";
import { useDesktopSettings } from "../desktop/useDesktopSettings";
import { PageContainer } from "../layout/PageContainer";
import { AboutTab } from "./settings/AboutTab";
import { AccountTab } from "./settings/AccountTab";
import { GeneralTab } from "./settings/GeneralTab";
import { IntegrationsTab } from "./settings/IntegrationsTab";
import { PlayerTab } from "./settings/PlayerTab";
import { useSettingsTab, type SettingsTabId } from "./settings/settingsTabs";

export function SettingsPage() {
  const { t } = useTranslation("settings");
  const { data: user, isPending } = useCurrentUser();
  // Created with the page, signed in or not: its load and update check run on every visit.
  const desktop = useDesktopSettings();
  const { active, choose, tabs } = useSettingsTab();

  if (isPending) {
    return (
      <div className="flex h-full items-center justify-center">
        <Spinner className="size-8" />
      </div>
    );
  }
  if (!user) {
    return <div className="flex h-full items-center justify-center text-muted-foreground">{t("pleaseLogin")}</div>;
  }

  return (
    <PageContainer title={t("settings")} description={t("settingsDescription")} breadcrumbs={[{ label: t("settings") }]}>
      <div className="w-full max-w-2xl">
        <Tabs value={active} onValueChange={(value) => choose(value as SettingsTabId)}>
          <TabsList variant="line" className="w-full justify-start rounded-none border-b">
            {tabs.map((tab) => (
              <TabsTrigger key={tab.id} value={tab.id} className="flex-none px-3">
                {t(tab.label)}
              </TabsTrigger>
            ))}
          </TabsList>
          <div className="mt-6">
            <TabsContent value="account">
              <AccountTab onLogout={desktop.handleLogout} />
            </TabsContent>
            <TabsContent value="general">
              <GeneralTab config={desktop.config} />
            </TabsContent>
            <TabsContent value="player">
              <PlayerTab />
            </TabsContent>
            {tabs.some((tab) => tab.id === "integrations") && (
              <TabsContent value="integrations">
                <IntegrationsTab
                  config={desktop.config}
                  setConfig={desktop.setConfig}
                  serverRunning={desktop.serverRunning}
                  serverPort={desktop.serverPort}
                  serverLoading={desktop.serverLoading}
                  obsConnected={desktop.obsConnected}
                  obsLoading={desktop.obsLoading}
                  obsError={desktop.obsError}
                  desktopLoading={desktop.desktopLoading}
                  loadError={desktop.loadError}
                  saved={desktop.saved}
                  onSave={desktop.handleSave}
                  onToggleServer={desktop.handleToggleServer}
                  onToggleObs={desktop.handleToggleObs}
                />
              </TabsContent>
            )}
            <TabsContent value="about">
              <AboutTab
                updateStatus={desktop.updateStatus}
                updateVersion={desktop.updateVersion}
                updateNotes={desktop.updateNotes}
                updateLoading={desktop.updateLoading}
                updateError={desktop.updateError}
                updateInstalled={desktop.updateInstalled}
                onCheckUpdate={desktop.handleCheckUpdate}
                onInstallUpdate={desktop.handleInstallUpdate}
              />
            </TabsContent>
          </div>
        </Tabs>
      </div>
    </PageContainer>
  );
}
