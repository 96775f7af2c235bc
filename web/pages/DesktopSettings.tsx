import { Placeholder } from "./Placeholder";

export function DesktopSettings() {
  return <Placeholder ns="settings" titleKey="desktopSettings" descriptionKey="desktopSettingsDescription" />;
}
