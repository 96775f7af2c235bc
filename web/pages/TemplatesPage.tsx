import { Placeholder } from "./Placeholder";

export function TemplatesPage() {
  return <Placeholder ns="templates" titleKey="title" descriptionKey="pageDescription" />;
}
