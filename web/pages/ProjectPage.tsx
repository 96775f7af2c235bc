import { Eye, Plus, Settings, Trash2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Link, useParams } from "react-router";
import { useCurrentUser } from "../auth/useCurrentUser";
import type { ApiError } from "../api/client";
import { QueryErrorState } from "../components/QueryErrorState";
import { Badge } from "../components/ui/badge";
import { Button, buttonVariants } from "../components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "../components/ui/card";
import { confirmDialog } from "../components/ui/confirm-dialog";
import { Input } from "../components/ui/input";
import { Label } from "../components/ui/label";
import { mergeClasses } from "../components/ui/mergeClasses";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import { useDateFormat } from "../i18n/dates";
import { useDeleteOverlay, useProject, useUpdateProject } from "../hooks/projects";
import { PageContainer } from "../layout/PageContainer";
import { openOverlayViewer, settingsWithTwitchId } from "./projectActions";

export function ProjectPage() {
  const { t } = useTranslation("projects");
  const { t: tc } = useTranslation("common");
  const format = useDateFormat();
  const id = useParams().id ?? "";
  const project = useProject(id);
  const user = useCurrentUser().data;
  const updateProject = useUpdateProject();
  const deleteOverlay = useDeleteOverlay();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [twitchId, setTwitchId] = useState("");

  if (project.isLoading) {
    return <p className="flex h-full items-center justify-center text-muted-foreground">{t("loadingProject")}</p>;
  }
  const p = project.data;
  // Only a project the backend does not know is "not found"; any other failure can be retried.
  if (project.isError && (project.error as ApiError).response?.status !== 404) {
    return <QueryErrorState className="h-full justify-center" error={project.error} onRetry={() => void project.refetch()} retrying={project.isFetching} />;
  }
  if (!p) {
    return <p className="flex h-full items-center justify-center text-destructive">{t("projectNotFound")}</p>;
  }

  const overlays = p.overlays ?? [];
  const newOverlayHref = `/overlay/new?project=${p.id}`;
  const openSettings = () => {
    // An empty stored id counts as none: the user's own id is the better start.
    setTwitchId(p.settings?.twitchUserId || user?.twitchUserId || "");
    setSettingsOpen(true);
  };
  const saveSettings = () => {
    updateProject.mutate({ id: p.id, settings: settingsWithTwitchId(p.settings, twitchId) });
    setSettingsOpen(false);
  };
  const removeOverlay = async (overlayId: string) => {
    if (await confirmDialog({ message: t("deleteOverlayConfirm"), destructive: true })) deleteOverlay.mutate(overlayId);
  };

  return (
    <PageContainer
      title={p.name}
      description={p.description || t("noDescription")}
      breadcrumbs={[{ label: t("title"), href: "/projects" }, { label: p.name }]}
      actions={
        <>
          <Button variant="outline" onClick={openSettings}>
            <Settings />
            {t("settings")}
          </Button>
          <Link to={newOverlayHref} className={buttonVariants()}>
            <Plus />
            {t("addOverlay")}
          </Link>
        </>
      }
    >
      {settingsOpen && (
        <Card>
          <CardHeader>
            <CardTitle>{t("projectSettings")}</CardTitle>
          </CardHeader>
          <CardContent className="flex flex-col gap-3">
            <Label htmlFor="project-twitch-id">{t("twitchUserId")}</Label>
            <div className="flex gap-2">
              <Input id="project-twitch-id" placeholder="e.g. 123456789" value={twitchId} onChange={(e) => setTwitchId(e.target.value)} />
              {user?.twitchUserId && (
                <Button variant="secondary" onClick={() => setTwitchId(user.twitchUserId ?? "")}>
                  {t("useMyTwitchId")}
                </Button>
              )}
            </div>
            <p className="text-xs text-muted-foreground">{t("twitchUserIdHint")}</p>
            <div className="flex gap-2">
              <Button onClick={saveSettings}>{t("saveSettings")}</Button>
              <Button variant="outline" onClick={() => setSettingsOpen(false)}>
                {t("cancel")}
              </Button>
            </div>
          </CardContent>
        </Card>
      )}

      <div className="grid grid-cols-1 gap-6 lg:grid-cols-3">
        <Card className="lg:col-span-2">
          <CardHeader>
            <CardTitle>{t("overlays")}</CardTitle>
          </CardHeader>
          <CardContent>
            {overlays.length > 0 ? (
              <ul className="flex flex-col gap-2" data-testid="overlay-list">
                {overlays.map((o) => (
                  <li key={o.id} className="flex items-center justify-between rounded-lg bg-muted/40 px-3 py-2">
                    <div className="min-w-0">
                      <p className="flex items-center gap-2 font-medium">
                        <span className="truncate">{o.name}</span>
                        {o.isActive && <Badge className="bg-lime text-lime-foreground">{t("active")}</Badge>}
                      </p>
                      <p className="text-xs text-muted-foreground">
                        {`${o.canvasWidth} × ${o.canvasHeight}px • `}
                        {t("updated")} {format.dateTime(o.updatedAt)}
                      </p>
                    </div>
                    <div className="flex items-center gap-1">
                      <Link to={`/overlay/${o.id}/edit`} className={buttonVariants({ variant: "outline", size: "sm" })}>
                        {t("edit")}
                      </Link>
                      <Button
                        size="icon-sm"
                        variant="ghost"
                        className="text-destructive"
                        disabled={deleteOverlay.isPending}
                        onClick={() => void removeOverlay(o.id)}
                        aria-label={tc("delete")}
                      >
                        <Trash2 />
                      </Button>
                      <Tooltip>
                        <TooltipTrigger
                          render={
                            <Button
                              size="icon-sm"
                              variant="ghost"
                              data-testid="overlay-preview"
                              onClick={() => openOverlayViewer(o.id)}
                              aria-label={t("preview")}
                            />
                          }
                        >
                          <Eye />
                        </TooltipTrigger>
                        <TooltipContent>{t("preview")}</TooltipContent>
                      </Tooltip>
                    </div>
                  </li>
                ))}
              </ul>
            ) : (
              <div className="flex flex-col items-center gap-2 py-6 text-muted-foreground">
                <p>{t("noOverlaysYet")}</p>
                <Link to={newOverlayHref} className={buttonVariants({ variant: "link" })}>
                  {t("createFirstOverlay")}
                </Link>
              </div>
            )}
          </CardContent>
        </Card>

        <div className="flex flex-col gap-6">
          <Card>
            <CardHeader>
              <CardTitle>{t("projectInfo")}</CardTitle>
            </CardHeader>
            <CardContent>
              <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-2">
                <dt className="text-muted-foreground">{t("projectId")}</dt>
                <dd className="truncate font-mono text-xs leading-5">{p.id}</dd>
                <dt className="text-muted-foreground">{t("created")}</dt>
                <dd>{format.date(p.createdAt)}</dd>
                <dt className="text-muted-foreground">{t("lastModified")}</dt>
                <dd>{format.date(p.updatedAt)}</dd>
                <dt className="text-muted-foreground">{t("totalOverlays")}</dt>
                <dd>{overlays.length}</dd>
              </dl>
            </CardContent>
          </Card>
          <Card>
            <CardHeader>
              <CardTitle>{t("quickActions")}</CardTitle>
            </CardHeader>
            <CardContent className="flex flex-col gap-2">
              <Link to={newOverlayHref} className={mergeClasses(buttonVariants({ variant: "outline" }), "justify-start")}>
                <Plus />
                {t("addOverlay")}
              </Link>
              <Button
                variant="outline"
                className="justify-start"
                data-testid="preview-all"
                onClick={() => overlays.forEach((o) => openOverlayViewer(o.id))}
              >
                <Eye />
                {t("previewAll")}
              </Button>
              <Button variant="outline" className="justify-start" onClick={openSettings}>
                <Settings />
                {t("projectSettingsBtn")}
              </Button>
            </CardContent>
          </Card>
        </div>
      </div>
    </PageContainer>
  );
}
