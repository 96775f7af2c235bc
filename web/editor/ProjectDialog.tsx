import { Dialog, DialogContent, DialogHeader, DialogTitle } from "../components/ui/dialog";
import { useProjects } from "../hooks/projects";

export interface ProjectDialogProps {
  open: boolean;
  onChoose: (projectId: string) => void;
  onClose: () => void;
}

/** "Select Project": where a new overlay without a project is saved. */
export function ProjectDialog({ open, onChoose, onClose }: ProjectDialogProps) {
  const projects = useProjects();
  const list = projects.data ?? [];
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Select Project</DialogTitle>
          <p className="text-sm text-muted-foreground">Choose a project to save this overlay to:</p>
        </DialogHeader>
        {list.length === 0 ? (
          <p className="text-sm text-muted-foreground">No projects found. Create a project first.</p>
        ) : (
          <div className="flex max-h-80 flex-col gap-2 overflow-y-auto">
            {list.map((p) => (
              <button
                key={p.id}
                type="button"
                className="cursor-pointer rounded-lg border border-border p-3 text-left hover:bg-muted focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none"
                onClick={() => onChoose(p.id)}
              >
                <p className="font-medium">{p.name}</p>
                <p className="text-xs text-muted-foreground">{p.description || "No description"}</p>
              </button>
            ))}
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
