import { Placeholder } from "./Placeholder";

export function SettingsPage() {
  return <Placeholder ns="settings" titleKey="settings" descriptionKey="settingsDescription" />;
}
