import { Placeholder } from "./Placeholder";

export function PlayerPage() {
  return <Placeholder ns="player" titleKey="title" descriptionKey="description" />;
}
