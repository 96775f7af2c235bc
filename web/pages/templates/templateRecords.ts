import type { Template } from "../../hooks/projects";
import type { OverlayData } from "../../editor/overlayTypes";

export type TemplateFilter = "" | "all" | "public" | "private" | string;

/**
 * The templates a search term and filter let through, in the order given. The term is
 * a plain text found anywhere in the name or description, whatever the letter case.
 */
export function filterTemplates(templates: readonly Template[], searchTerm: string, filter: TemplateFilter): Template[] {
  const term = searchTerm.toLowerCase();
  return templates.filter((t) => {
    const found =
      term === "" || t.name.toLowerCase().includes(term) || (t.description ?? "").toLowerCase().includes(term);
    const kept =
      filter === "" || filter === "all" || (filter === "public" && t.isPublic === true) || (filter === "private" && t.isPublic !== true);
    return found && kept;
  });
}

export function templateData(t: Pick<Template, "data">): OverlayData {
  return { elements: t.data?.elements ?? [], groups: t.data?.groups ?? [] };
}

/** A new, empty template; null while the trimmed name is empty. */
export function newTemplateRecord(name: string): { name: string; data: OverlayData } | null {
  const trimmed = name.trim();
  return trimmed ? { name: trimmed, data: { elements: [], groups: [] } } : null;
}

export interface TemplateEditFields {
  name: string;
  description: string;
  isPublic: boolean;
}

/** What the edit dialog sends: trimmed texts, no description key when it is empty. */
export function templateEditRecord(fields: TemplateEditFields): { name: string; description?: string; isPublic: boolean } {
  const description = fields.description.trim();
  return { name: fields.name.trim(), ...(description ? { description } : {}), isPublic: fields.isPublic };
}

/** The overlay a template becomes inside a project. */
export function overlayFromTemplate(t: Template) {
  return { name: t.name, canvasWidth: 1920, canvasHeight: 1080, data: templateData(t) };
}
