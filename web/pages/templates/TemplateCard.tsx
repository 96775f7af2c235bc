import { Eye, FolderPlus, Pencil, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { Button, buttonVariants } from "../../components/ui/button";
import { Card, CardContent } from "../../components/ui/card";
import { Tip } from "../../components/ui/tooltip";
import { OverlayPreview } from "../../editor/OverlayPreview";
import { useDateFormat } from "../../i18n/dates";
import type { Template } from "../../hooks/projects";
import { templateData } from "./templateRecords";

export interface TemplateCardProps {
  template: Template;
  deleting: boolean;
  onAddToProject: () => void;
  onEdit: () => void;
  onPreview: () => void;
  onDelete: () => void;
}

export function TemplateCard({ template, deleting, onAddToProject, onEdit, onPreview, onDelete }: TemplateCardProps) {
  const { t } = useTranslation("templates");
  const format = useDateFormat();
  return (
    <Card data-testid="template-card" className="pt-0">
      {/* Placed absolutely, the preview's measured width never widens the grid. */}
      <div className="relative aspect-video bg-muted">
        <div className="absolute inset-0">
          <OverlayPreview data={templateData(template)} />
        </div>
        {template.isPublic === true && (
          <span className="absolute top-2 right-2 rounded-full bg-lime px-2 py-0.5 text-xs font-medium text-lime-foreground">
            {t("public")}
          </span>
        )}
      </div>
      <CardContent className="flex flex-1 flex-col gap-3">
        <div className="min-w-0 flex-1">
          <h3 className="truncate font-semibold">{template.name}</h3>
          <p className="line-clamp-2 text-muted-foreground">{template.description || t("noDescription")}</p>
          {template.updatedAt && (
            <p className="mt-1 text-xs text-muted-foreground">
              {t("updated")} {format.date(template.updatedAt)}
            </p>
          )}
        </div>
        {/* In a narrow card the icons move below the button rather than cut its label. */}
        <div className="mt-auto flex flex-wrap items-center justify-end gap-1">
          <Link
            to={`/overlay/new?template=${encodeURIComponent(template.id)}`}
            className={buttonVariants({ size: "sm", className: "min-w-0 grow" })}
          >
            <span className="truncate">{t("editTemplate")}</span>
          </Link>
          <div className="flex items-center gap-1">
            <Tip text={t("addToProject")}>
              <Button size="icon-sm" variant="ghost" aria-label={t("addToProject")} data-testid="template-add-to-project" onClick={onAddToProject}>
                <FolderPlus />
              </Button>
            </Tip>
            <Tip text={t("editTemplate")}>
              <Button size="icon-sm" variant="ghost" aria-label={t("editTemplate")} data-testid="template-edit" onClick={onEdit}>
                <Pencil />
              </Button>
            </Tip>
            <Tip text={t("preview")}>
              <Button size="icon-sm" variant="ghost" aria-label={t("preview")} data-testid="template-preview" onClick={onPreview}>
                <Eye />
              </Button>
            </Tip>
            <Tip text={t("delete")}>
              <Button
                size="icon-sm"
                variant="ghost"
                className="text-destructive"
                aria-label={t("delete")}
                data-testid="template-delete"
                disabled={deleting}
                onClick={onDelete}
              >
                <Trash2 />
              </Button>
            </Tip>
          </div>
        </div>
      </CardContent>
    </Card>
  );
}
