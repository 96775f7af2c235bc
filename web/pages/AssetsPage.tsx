import { Placeholder } from "./Placeholder";

export function AssetsPage() {
  return <Placeholder ns="assets" titleKey="title" descriptionKey="description" />;
}
