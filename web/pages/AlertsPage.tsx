import { Placeholder } from "./Placeholder";

export function AlertsPage() {
  return <Placeholder ns="alerts" titleKey="title" descriptionKey="description" />;
}
