import { Placeholder } from "./Placeholder";

export function DashboardPage() {
  return <Placeholder ns="dashboard" titleKey="title" descriptionKey="description" />;
}
