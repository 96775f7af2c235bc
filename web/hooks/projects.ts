import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { overlaysApi, projectsApi, templatesApi } from "../api/endpoints";
import { toast } from "../components/toasts";
import type { OverlayData } from "../editor/overlayTypes";
import { toastFailure } from "./mutationToast";

export interface OverlaySummary {
  id: string;
  name: string;
  isActive?: boolean;
  canvasWidth?: number;
  canvasHeight?: number;
  updatedAt?: string;
}

export interface Project {
  id: string;
  name: string;
  description?: string;
  overlays?: OverlaySummary[];
  createdAt: string;
  updatedAt: string;
  settings?: { twitchUserId?: string; [key: string]: unknown };
}

export interface Template {
  id: string;
  name: string;
  description?: string;
  isPublic?: boolean;
  data?: OverlayData;
  updatedAt?: string;
  [key: string]: unknown;
}

type Rec = Record<string, unknown>;

export function useProjects() {
  return useQuery({
    queryKey: ["projects"],
    queryFn: async () => (await projectsApi.getProjects()).data.projects,
  });
}

export function useProject(id: string) {
  return useQuery({
    queryKey: ["project", id],
    queryFn: async () => (await projectsApi.getProject(id)).data.project,
    enabled: id !== "",
  });
}

export function useCreateProject() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: (project: Rec) => projectsApi.createProject(project),
    onSuccess: () => {
      void qc.invalidateQueries({ queryKey: ["projects"] });
      toast.success("Project created successfully!");
    },
    onError: (e) => toastFailure(e, "Failed to create project"),
  });
}

export function useUpdateProject() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: ({ id, ...fields }: { id: string } & Rec) => projectsApi.updateProject(id, fields),
    onSuccess: (_data, { id }) => {
      void qc.invalidateQueries({ queryKey: ["projects"] });
      void qc.invalidateQueries({ queryKey: ["project", id] });
      toast.success("Project updated successfully!");
    },
    onError: (e) => toastFailure(e, "Failed to update project"),
  });
}

export function useDeleteProject() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: (id: string) => projectsApi.deleteProject(id),
    onSuccess: () => {
      void qc.invalidateQueries({ queryKey: ["projects"] });
      toast.success("Project deleted successfully!");
    },
    onError: (e) => toastFailure(e, "Failed to delete project"),
  });
}

export function useTemplates() {
  return useQuery({
    queryKey: ["templates"],
    queryFn: async () => (await templatesApi.getTemplates()).data.templates,
  });
}

export function useCreateTemplate() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: (template: Rec) => templatesApi.createTemplate(template),
    onSuccess: () => {
      void qc.invalidateQueries({ queryKey: ["templates"] });
      toast.success("Template created successfully!");
    },
    onError: (e) => toastFailure(e, "Failed to create template"),
  });
}

export function useDeleteTemplate() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: (id: string) => templatesApi.deleteTemplate(id),
    onSuccess: () => {
      void qc.invalidateQueries({ queryKey: ["templates"] });
      toast.success("Template deleted successfully!");
    },
    onError: (e) => toastFailure(e, "Failed to delete template"),
  });
}

export function useUpdateTemplate() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: ({ id, data }: { id: string; data: Rec }) => templatesApi.updateTemplate(id, data),
    onSuccess: () => {
      void qc.invalidateQueries({ queryKey: ["templates"] });
      toast.success("Template updated successfully!");
    },
    onError: (e) => toastFailure(e, "Failed to update template"),
  });
}

export function useDeleteOverlay() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: (id: string) => overlaysApi.deleteOverlay(id),
    onSuccess: () => {
      toast.success("Overlay deleted successfully");
      void qc.invalidateQueries({ queryKey: ["project"] });
    },
    onError: () => {
      toast.error("Failed to delete overlay");
    },
  });
}

/** Sum of the overlay counts of a project list; a project without overlays counts 0. */
export function overlayTotal(projects: readonly Project[] | undefined): number {
  return (projects ?? []).reduce((sum, p) => sum + (p.overlays?.length ?? 0), 0);
}
