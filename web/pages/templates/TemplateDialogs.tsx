import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input } from "../../components/ui/input";
import { Label } from "../../components/ui/label";
import { Textarea } from "../../components/ui/textarea";
import { OverlayPreview } from "../../editor/OverlayPreview";
import type { Project, Template } from "../../hooks/projects";
import { templateData, type TemplateEditFields } from "./templateRecords";

/** The kit's dialog, open while it has a subject; any way of closing it calls onClose. */
function SubjectDialog({ open, onClose, className, children }: { open: boolean; onClose: () => void; className?: string; children: ReactNode }) {
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent className={className}>{children}</DialogContent>
    </Dialog>
  );
}

export function PreviewDialog({ template, onClose }: { template: Template | null; onClose: () => void }) {
  const { t } = useTranslation("templates");
  return (
    <SubjectDialog open={template !== null} onClose={onClose} className="sm:max-w-3xl">
      {template && (
        <>
          <DialogHeader>
            <DialogTitle>{template.name}</DialogTitle>
          </DialogHeader>
          <div className="relative aspect-video w-full">
            <div className="absolute inset-0">
              <OverlayPreview data={templateData(template)} />
            </div>
          </div>
          <DialogFooter>
            <Button variant="outline" onClick={onClose}>
              {t("close")}
            </Button>
          </DialogFooter>
        </>
      )}
    </SubjectDialog>
  );
}

export interface EditDialogProps {
  fields: TemplateEditFields | null;
  saving: boolean;
  onChange: (fields: TemplateEditFields) => void;
  onSave: () => void;
  onClose: () => void;
}

export function EditDialog({ fields, saving, onChange, onSave, onClose }: EditDialogProps) {
  const { t } = useTranslation("templates");
  return (
    <SubjectDialog open={fields !== null} onClose={onClose}>
      {fields && (
        <>
          <DialogHeader>
            <DialogTitle>{t("editTemplate")}</DialogTitle>
          </DialogHeader>
          <div className="flex flex-col gap-2">
            <Label htmlFor="edit-name">{t("templateName")}</Label>
            <Input
              id="edit-name"
              autoFocus
              placeholder={t("templateName")}
              value={fields.name}
              onChange={(e) => onChange({ ...fields, name: e.target.value })}
            />
          </div>
          <div className="flex flex-col gap-2">
            <Label htmlFor="edit-description">{t("description")}</Label>
            <Textarea
              id="edit-description"
              className="min-h-20 resize-y"
              placeholder={t("optionalDescription")}
              value={fields.description}
              onChange={(e) => onChange({ ...fields, description: e.target.value })}
            />
          </div>
          <div className="flex items-center gap-2">
            <input
              id="edit-isPublic"
              type="checkbox"
              className="size-4 accent-primary"
              checked={fields.isPublic}
              onChange={(e) => onChange({ ...fields, isPublic: e.target.checked })}
            />
            <Label htmlFor="edit-isPublic">{t("publicTemplate")}</Label>
          </div>
          <DialogFooter>
            <Button variant="outline" onClick={onClose}>
              {t("cancel")}
            </Button>
            <Button onClick={onSave} disabled={fields.name.trim() === "" || saving}>
              {saving ? t("saving") : t("save")}
            </Button>
          </DialogFooter>
        </>
      )}
    </SubjectDialog>
  );
}

export interface AddToProjectDialogProps {
  template: Template | null;
  projects: Project[] | undefined;
  busy: boolean;
  onChoose: (projectId: string) => void;
  onClose: () => void;
}

export function AddToProjectDialog({ template, projects, busy, onChoose, onClose }: AddToProjectDialogProps) {
  const { t } = useTranslation("templates");
  const list = projects ?? [];
  return (
    <SubjectDialog open={template !== null} onClose={onClose}>
      {template && (
        <>
          <DialogHeader>
            <DialogTitle>{t("addToProject")}</DialogTitle>
          </DialogHeader>
          <p className="text-muted-foreground">
            {t("createOverlayFromPrefix")} <strong className="text-foreground">{template.name}</strong> {t("createOverlayFromSuffix")}
          </p>
          {list.length === 0 ? (
            <p className="text-muted-foreground">{t("noProjectsFound")}</p>
          ) : (
            // The inner padding keeps a focused entry's ring inside the scrolling list.
            <div className="-m-1 flex max-h-60 flex-col gap-2 overflow-y-auto p-1">
              {list.map((p) => (
                <button
                  key={p.id}
                  type="button"
                  disabled={busy}
                  onClick={() => onChoose(p.id)}
                  className="w-full cursor-pointer rounded-lg border border-border p-3 text-left outline-none transition-colors hover:bg-muted focus-visible:border-ring focus-visible:ring-3 focus-visible:ring-ring/50 disabled:cursor-default disabled:opacity-50"
                >
                  <span className="block font-medium">{p.name}</span>
                  <span className="block text-xs text-muted-foreground">{p.description || t("noDescription")}</span>
                </button>
              ))}
            </div>
          )}
        </>
      )}
    </SubjectDialog>
  );
}

export interface CreateDialogProps {
  open: boolean;
  name: string;
  creating: boolean;
  onName: (name: string) => void;
  onCreate: () => void;
  onCancel: () => void;
  onDismiss: () => void;
}

export function CreateDialog({ open, name, creating, onName, onCreate, onCancel, onDismiss }: CreateDialogProps) {
  const { t } = useTranslation("templates");
  return (
    <SubjectDialog open={open} onClose={onDismiss}>
      <DialogHeader>
        <DialogTitle>{t("createTemplate")}</DialogTitle>
      </DialogHeader>
      <div className="flex flex-col gap-2">
        <Label htmlFor="create-name">{t("templateName")}</Label>
        <Input
          id="create-name"
          autoFocus
          placeholder={t("templateName")}
          value={name}
          onChange={(e) => onName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") onCreate();
          }}
        />
      </div>
      <DialogFooter>
        <Button variant="outline" onClick={onCancel}>
          {t("cancel")}
        </Button>
        <Button onClick={onCreate} disabled={name.trim() === "" || creating}>
          {creating ? t("creating") : t("create")}
        </Button>
      </DialogFooter>
    </SubjectDialog>
  );
}
