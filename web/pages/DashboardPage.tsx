import { FileText, FolderOpen, Image, Layers, Plus } from "lucide-react";
import type { ComponentType } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { useAssets } from "../audio/useAssets";
import { QueryErrorState } from "../components/QueryErrorState";
import { Button, buttonVariants } from "../components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "../components/ui/card";
import { mergeClasses } from "../components/ui/mergeClasses";
import { useDateFormat } from "../i18n/dates";
import { overlayTotal, useCreateProject, useProjects, useTemplates } from "../hooks/projects";
import { PageContainer } from "../layout/PageContainer";
import { newProjectRecord } from "./projectActions";

/** A count, or a dash when its list could not be loaded (a failure is not a zero). */
type Count = number | null;

function StatCard({
  id,
  label,
  value,
  icon: Icon,
  tint,
}: {
  id: string;
  label: string;
  value: Count;
  icon: ComponentType<{ className?: string }>;
  tint: string;
}) {
  return (
    <Card>
      <CardContent className="flex items-center justify-between">
        <div>
          <p className="text-sm text-muted-foreground">{label}</p>
          <p className="text-3xl font-bold" data-testid={`stat-${id}`}>{value ?? "–"}</p>
        </div>
        <div className={mergeClasses("rounded-lg p-3", tint)}>
          <Icon className="size-6" />
        </div>
      </CardContent>
    </Card>
  );
}

export function DashboardPage() {
  const { t } = useTranslation("dashboard");
  const format = useDateFormat();
  const projects = useProjects();
  const templates = useTemplates();
  const assets = useAssets();
  const createProject = useCreateProject();
  const create = () => createProject.mutate(newProjectRecord(t));
  const list = projects.data ?? [];
  const failed = [projects, templates, assets].filter((q) => q.isError);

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
      {failed.length > 0 && (
        <QueryErrorState
          className="rounded-xl border border-destructive/30 bg-destructive/5 py-6"
          error={failed[0].error}
          onRetry={() => failed.forEach((q) => void q.refetch())}
          retrying={failed.some((q) => q.isFetching)}
        />
      )}
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-4">
        <StatCard id="projects" label={t("projects")} value={projects.isError ? null : list.length} icon={FolderOpen} tint="bg-cyan/10 text-cyan" />
        <StatCard id="overlays" label={t("overlays")} value={projects.isError ? null : overlayTotal(projects.data)} icon={Layers} tint="bg-primary/10 text-primary" />
        <StatCard id="templates" label={t("templates")} value={templates.isError ? null : (templates.data?.length ?? 0)} icon={FileText} tint="bg-lime/10 text-lime" />
        <StatCard id="assets" label={t("assets")} value={assets.isError ? null : (assets.data?.length ?? 0)} icon={Image} tint="bg-violet/10 text-violet" />
      </div>

      <div className="grid grid-cols-1 gap-6 lg:grid-cols-3">
        <Card className="lg:col-span-2">
          <CardHeader>
            <CardTitle>{t("recentProjects")}</CardTitle>
          </CardHeader>
          <CardContent>
            {projects.isLoading ? (
              <p className="text-muted-foreground">{t("loadingProjects")}</p>
            ) : projects.isError ? (
              <p className="text-muted-foreground">{t("common:loadFailed")}</p>
            ) : list.length > 0 ? (
              <ul className="flex flex-col gap-2" data-testid="recent-projects">
                {list.slice(0, 3).map((p) => (
                  <li key={p.id} className="flex items-center justify-between rounded-lg bg-muted/40 px-3 py-2">
                    <div className="min-w-0">
                      <p className="truncate font-medium">{p.name}</p>
                      <p className="text-xs text-muted-foreground">
                        {t("overlaysCount", { count: p.overlays?.length ?? 0 })}
                        {" • "}
                        {t("updated")} {format.date(p.updatedAt)}
                      </p>
                    </div>
                    <Link to={`/projects/${p.id}`} className={buttonVariants({ variant: "outline", size: "sm" })}>
                      {t("open")}
                    </Link>
                  </li>
                ))}
              </ul>
            ) : (
              <div className="flex flex-col items-center gap-3 py-6 text-muted-foreground">
                <FolderOpen className="size-10" />
                <p>{t("noProjectsYet")}</p>
                <Button size="sm" onClick={create} disabled={createProject.isPending}>
                  {t("createFirstProject")}
                </Button>
              </div>
            )}
          </CardContent>
        </Card>

        <Card>
          <CardHeader>
            <CardTitle>{t("quickActions")}</CardTitle>
          </CardHeader>
          <CardContent className="flex flex-col gap-2">
            <Button variant="outline" className="justify-start" onClick={create} disabled={createProject.isPending}>
              <Plus />
              {t("createNewProject")}
            </Button>
            <Link to="/templates" className={mergeClasses(buttonVariants({ variant: "outline" }), "justify-start")}>
              <FileText />
              {t("browseTemplates")}
            </Link>
            <Link to="/assets" className={mergeClasses(buttonVariants({ variant: "outline" }), "justify-start")}>
              <Image />
              {t("manageAssets")}
            </Link>
          </CardContent>
        </Card>
      </div>
    </PageContainer>
  );
}
