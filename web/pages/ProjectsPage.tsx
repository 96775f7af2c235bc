import { Check, FolderOpen, Plus, SquarePen, Trash2, X } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { QueryErrorState } from "../components/QueryErrorState";
import { Button, buttonVariants } from "../components/ui/button";
import { Card, CardContent } from "../components/ui/card";
import { confirmDialog } from "../components/ui/confirm-dialog";
import { Input } from "../components/ui/deferred-input";
import { useDateFormat } from "../i18n/dates";
import { useCreateProject, useDeleteProject, useProjects, useUpdateProject, type Project } from "../hooks/projects";
import { PageContainer } from "../layout/PageContainer";
import { newProjectRecord } from "./projectActions";

interface RenameState {
  id: string;
  text: string;
}

export function ProjectsPage() {
  const { t } = useTranslation("projects");
  const projects = useProjects();
  const createProject = useCreateProject();
  const updateProject = useUpdateProject();
  const deleteProject = useDeleteProject();
  const [rename, setRename] = useState<RenameState | null>(null);
  const create = () => createProject.mutate(newProjectRecord(t));

  const confirmRename = () => {
    if (!rename) return;
    updateProject.mutate({ id: rename.id, name: rename.text });
    setRename(null);
  };
  const remove = async (id: string) => {
    if (await confirmDialog({ message: t("deleteConfirm"), destructive: true })) deleteProject.mutate(id);
  };

  const list = projects.data ?? [];
  return (
    <PageContainer
      title={t("title")}
      description={t("description")}
      breadcrumbs={[{ label: t("title") }]}
      actions={
        <Button onClick={create} disabled={createProject.isPending}>
          <Plus />
          {t("newProject")}
        </Button>
      }
    >
      {projects.isLoading ? (
        <p className="py-12 text-center text-muted-foreground">{t("loadingProjects")}</p>
      ) : projects.isError ? (
        <QueryErrorState error={projects.error} onRetry={() => void projects.refetch()} retrying={projects.isFetching} />
      ) : list.length > 0 ? (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3">
          {list.map((p) => (
            <ProjectCard
              key={p.id}
              project={p}
              renaming={rename?.id === p.id ? rename.text : null}
              onStartRename={() => setRename({ id: p.id, text: p.name })}
              onRenameText={(text) => setRename({ id: p.id, text })}
              onConfirmRename={confirmRename}
              onCancelRename={() => setRename(null)}
              onDelete={() => void remove(p.id)}
              deleting={deleteProject.isPending}
            />
          ))}
          <button
            type="button"
            onClick={create}
            className="flex min-h-48 cursor-pointer flex-col items-center justify-center gap-2 rounded-xl border-2 border-dashed border-border p-6 text-center text-muted-foreground transition-colors hover:border-primary hover:text-foreground"
          >
            <Plus className="size-10" />
            <span className="font-medium">{t("createNewProject")}</span>
            <span className="text-xs">{t("startBuilding")}</span>
          </button>
        </div>
      ) : (
        <div className="flex flex-col items-center gap-3 py-16 text-center">
          <FolderOpen className="size-16 text-muted-foreground" />
          <h2 className="text-xl font-semibold">{t("noProjectsYet")}</h2>
          <p className="text-muted-foreground">{t("createFirstProject")}</p>
          <Button onClick={create} disabled={createProject.isPending}>
            {t("createProject")}
          </Button>
        </div>
      )}
    </PageContainer>
  );
}

interface ProjectCardProps {
  project: Project;
  renaming: string | null;
  onStartRename: () => void;
  onRenameText: (text: string) => void;
  onConfirmRename: () => void;
  onCancelRename: () => void;
  onDelete: () => void;
  deleting: boolean;
}

function ProjectCard({ project, renaming, onStartRename, onRenameText, onConfirmRename, onCancelRename, onDelete, deleting }: ProjectCardProps) {
  const { t } = useTranslation("projects");
  const { t: tc } = useTranslation("common");
  const format = useDateFormat();
  return (
    <Card data-testid="project-card">
      <CardContent className="flex flex-col gap-3">
        <div className="flex items-center gap-3">
          <div className="rounded-lg bg-primary/10 p-2.5 text-primary">
            <FolderOpen className="size-5" />
          </div>
          {renaming !== null ? (
            <div className="flex flex-1 items-center gap-1">
              <Input
                autoFocus
                value={renaming}
                aria-label={project.name}
                onChange={(e) => onRenameText(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") onConfirmRename();
                  else if (e.key === "Escape") onCancelRename();
                }}
              />
              <Button size="icon-sm" variant="ghost" onClick={onConfirmRename} aria-label={tc("confirm")}>
                <Check />
              </Button>
              <Button size="icon-sm" variant="ghost" onClick={onCancelRename} aria-label={tc("cancel")}>
                <X />
              </Button>
            </div>
          ) : (
            <div className="min-w-0 flex-1">
              <h3 className="truncate font-semibold">{project.name}</h3>
              <p className="text-xs text-muted-foreground">{t("overlaysCount", { count: project.overlays?.length ?? 0 })}</p>
            </div>
          )}
        </div>
        <p className="line-clamp-2 text-muted-foreground">{project.description || t("noDescription")}</p>
        <div className="flex items-center justify-between border-t border-border pt-3">
          <span className="text-xs text-muted-foreground">
            {t("updated")} {format.date(project.updatedAt)}
          </span>
          <div className="flex items-center gap-1">
            <Link to={`/projects/${project.id}`} className={buttonVariants({ variant: "outline", size: "sm" })}>
              {t("open")}
            </Link>
            <Button size="icon-sm" variant="ghost" onClick={onStartRename} aria-label={tc("rename")}>
              <SquarePen />
            </Button>
            <Button size="icon-sm" variant="ghost" className="text-destructive" onClick={onDelete} disabled={deleting} aria-label={tc("delete")}>
              <Trash2 />
            </Button>
          </div>
        </div>
      </CardContent>
    </Card>
  );
}
