import { useMutation } from "@tanstack/react-query";
import { Plus } from "lucide-react";
import { useMemo, useState } from "react";
import toast from "react-hot-toast";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { overlaysApi } from "../api/endpoints";
import { Button } from "../components/ui/button";
import { confirmDialog } from "../components/ui/confirm-dialog";
import { useCreateTemplate, useDeleteTemplate, useProjects, useTemplates, useUpdateTemplate, type Template } from "../hooks/projects";
import { useHeaderControls } from "../layout/HeaderProvider";
import { PageContainer } from "../layout/PageContainer";
import { TemplateCard } from "./templates/TemplateCard";
import { AddToProjectDialog, CreateDialog, EditDialog, PreviewDialog } from "./templates/TemplateDialogs";
import {
  filterTemplates,
  newTemplateRecord,
  overlayFromTemplate,
  templateEditRecord,
  type TemplateEditFields,
} from "./templates/templateRecords";

interface EditState extends TemplateEditFields {
  id: string;
}

export function TemplatesPage() {
  const { t } = useTranslation("templates");
  const navigate = useNavigate();
  const { searchTerm, filter } = useHeaderControls({
    showSearch: true,
    searchPlaceholder: t("searchTemplates"),
    showFilter: true,
    filterOptions: [
      { value: "all", label: t("allTemplates") },
      { value: "public", label: t("public") },
      { value: "private", label: t("private") },
    ],
  });

  const templates = useTemplates();
  const projects = useProjects();
  const createTemplate = useCreateTemplate();
  const updateTemplate = useUpdateTemplate();
  const deleteTemplate = useDeleteTemplate();

  const [previewing, setPreviewing] = useState<Template | null>(null);
  const [adding, setAdding] = useState<Template | null>(null);
  const [editing, setEditing] = useState<EditState | null>(null);
  const [createOpen, setCreateOpen] = useState(false);
  const [createName, setCreateName] = useState("");

  const shown = useMemo(() => filterTemplates(templates.data ?? [], searchTerm, filter), [templates.data, searchTerm, filter]);

  const create = () => {
    const record = newTemplateRecord(createName);
    if (!record || createTemplate.isPending) return;
    createTemplate.mutate(record);
    setCreateName("");
    setCreateOpen(false);
  };

  const saveEdit = () => {
    if (!editing || editing.name.trim() === "") return;
    updateTemplate.mutate({ id: editing.id, data: templateEditRecord(editing) });
    setEditing(null);
  };

  const toOverlay = useMutation({
    mutationFn: ({ projectId, template }: { projectId: string; template: Template }) =>
      overlaysApi.createOverlay(projectId, overlayFromTemplate(template)),
    onSuccess: (_reply, { projectId }) => {
      toast.success(t("overlayCreated"));
      setAdding(null);
      void navigate(`/projects/${encodeURIComponent(projectId)}`);
    },
    onError: () => toast.error(t("overlayCreateFailed")),
  });

  const remove = async (id: string) => {
    if (await confirmDialog({ message: t("deleteConfirm"), destructive: true })) deleteTemplate.mutate(id);
  };

  return (
    <PageContainer
      title={t("title")}
      description={t("pageDescription")}
      breadcrumbs={[{ label: t("title") }]}
      actions={
        <Button onClick={() => setCreateOpen(true)}>
          <Plus />
          {t("createTemplate")}
        </Button>
      }
    >
      {templates.isLoading ? (
        <p className="py-12 text-center text-muted-foreground">{t("loadingTemplates")}</p>
      ) : (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3">
          {shown.map((tpl) => (
            <TemplateCard
              key={tpl.id}
              template={tpl}
              deleting={deleteTemplate.isPending}
              onAddToProject={() => setAdding(tpl)}
              onEdit={() => setEditing({ id: tpl.id, name: tpl.name, description: tpl.description ?? "", isPublic: tpl.isPublic === true })}
              onPreview={() => setPreviewing(tpl)}
              onDelete={() => void remove(tpl.id)}
            />
          ))}
          <button
            type="button"
            data-testid="template-create-card"
            onClick={() => setCreateOpen(true)}
            className="flex min-h-64 cursor-pointer flex-col items-center justify-center gap-2 rounded-xl border-2 border-dashed border-border p-6 text-center text-muted-foreground transition-colors hover:border-primary hover:text-foreground"
          >
            <Plus className="size-10" />
            <span className="font-medium">{t("createTemplate")}</span>
            <span className="text-xs">{t("designReusableTemplate")}</span>
          </button>
        </div>
      )}

      <PreviewDialog template={previewing} onClose={() => setPreviewing(null)} />
      <EditDialog
        fields={editing}
        saving={updateTemplate.isPending}
        onChange={(fields) => setEditing((cur) => (cur ? { ...cur, ...fields } : cur))}
        onSave={saveEdit}
        onClose={() => setEditing(null)}
      />
      <AddToProjectDialog
        template={adding}
        projects={projects.data}
        busy={toOverlay.isPending}
        onChoose={(projectId) => adding && !toOverlay.isPending && toOverlay.mutate({ projectId, template: adding })}
        onClose={() => setAdding(null)}
      />
      <CreateDialog
        open={createOpen}
        name={createName}
        creating={createTemplate.isPending}
        onName={setCreateName}
        onCreate={create}
        onCancel={() => {
          setCreateName("");
          setCreateOpen(false);
        }}
        onDismiss={() => setCreateOpen(false)}
      />
    </PageContainer>
  );
}
