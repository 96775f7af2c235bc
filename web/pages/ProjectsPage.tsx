import { Placeholder } from "./Placeholder";

export function ProjectsPage() {
  return <Placeholder ns="projects" titleKey="title" descriptionKey="description" />;
}
