import { ArrowLeft, Check, Copy, Grid3x3, Group, Layers, Monitor, Save } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { Button } from "../components/ui/button";
import { Tip } from "../components/ui/tooltip";

export interface EditorToolbarProps {
  templateMode: boolean;
  backHref: string;
  showGrid: boolean;
  /** Size of the selection set; the group button shows from two. */
  selectedCount: number;
  obsCopied: boolean;
  saving: boolean;
  canSave: boolean;
  onToggleGrid: () => void;
  onGroupSelected: () => void;
  /** A group is selected: it can be saved as a group asset. */
  groupSelected: boolean;
  onSaveGroupAsset: () => void;
  onLivePreview: () => void;
  onCopyObsLink: () => void;
  onSave: () => void;
}

/** The editor's header bar: back link and title, then grid, group, group asset, preview, OBS link and save. */
export function EditorToolbar(p: EditorToolbarProps) {
  const { t } = useTranslation("common");
  return (
    <header className="flex shrink-0 items-center justify-between gap-4 border-b border-border bg-card px-4 py-2">
      {/* The title keeps its room; in a narrow window the buttons wrap onto a second line instead. */}
      <div className="flex shrink-0 items-center gap-4">
        <Link to={p.backHref} className="flex shrink-0 items-center gap-1 text-sm text-muted-foreground hover:text-foreground">
          <ArrowLeft className="size-4" />
          {p.templateMode ? "Back to Templates" : "Back to Project"}
        </Link>
        <div className="whitespace-nowrap">
          <h1 className="bg-linear-to-r from-primary to-cyan bg-clip-text text-lg font-bold text-transparent">Brevalon Editor</h1>
          <p className="text-xs text-muted-foreground">1920 x 1080px canvas</p>
        </div>
      </div>
      <div className="flex min-w-0 flex-wrap items-center justify-end gap-2">
        <Tip side="bottom" text={t("toggleGrid")}>
          <Button variant={p.showGrid ? "default" : "ghost"} size="sm" onClick={p.onToggleGrid}>
            <Grid3x3 />
            Grid
          </Button>
        </Tip>
        {p.selectedCount >= 2 && (
          <Tip side="bottom" text={t("groupSelectedElements")}>
            <Button variant="outline" size="sm" onClick={p.onGroupSelected}>
              <Group />
              {`Group ${p.selectedCount} elements`}
            </Button>
          </Tip>
        )}
        {p.groupSelected && (
          <Tip side="bottom" text={t("saveGroupAsAsset")}>
            <Button variant="outline" size="sm" onClick={p.onSaveGroupAsset}>
              <Layers />
              Save Group Asset
            </Button>
          </Tip>
        )}
        <Tip side="bottom" text={t("livePreview")}>
          <Button variant="outline" size="sm" onClick={p.onLivePreview}>
            <Monitor />
            Live Preview
          </Button>
        </Tip>
        <Tip side="bottom" text={t("copyObsUrl")}>
          <Button variant="outline" size="sm" onClick={p.onCopyObsLink}>
            {p.obsCopied ? <Check /> : <Copy />}
            OBS Link
          </Button>
        </Tip>
        <Button size="sm" onClick={p.onSave} disabled={p.saving || !p.canSave}>
          <Save />
          {p.saving ? "Saving..." : p.templateMode ? "Save Template" : "Save"}
        </Button>
      </div>
    </header>
  );
}
