// Stands in for the player page's card: the real card inside a Profiler, so every
// commit of a card (also one its own store subscriptions start) is counted.
import { Profiler, type ComponentProps } from "react";
import { AudioCard as RealAudioCard } from "../../web/pages/player/AudioCard";

export const cardCommits = new Map<string, number>();
const count = (id: string) => cardCommits.set(id, (cardCommits.get(id) ?? 0) + 1);

export function AudioCard(props: ComponentProps<typeof RealAudioCard>) {
  return (
    <Profiler id={props.asset.id} onRender={count}>
      <RealAudioCard {...props} />
    </Profiler>
  );
}
