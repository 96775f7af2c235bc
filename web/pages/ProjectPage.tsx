import { Placeholder } from "./Placeholder";

export function ProjectPage() {
  return <Placeholder ns="projects" titleKey="title" />;
}
