import { Placeholder } from "../pages/Placeholder";

export function AlertEditor() {
  return <Placeholder ns="alerts" titleKey="title" />;
}
