import { Lock, LockOpen, Ungroup } from "lucide-react";
import { useId, type ChangeEvent } from "react";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Input } from "../../components/ui/input";
import { Label } from "../../components/ui/label";
import { Separator } from "../../components/ui/separator";
import type { ElementGroup, OverlayElement } from "../overlayTypes";
import type { PropertiesPanelProps } from "../panelTypes";

export function GroupProperties({
  group,
  elements,
  onRenameGroup,
  onToggleLock,
  onUngroup,
}: { group: ElementGroup; elements: readonly OverlayElement[] } & Pick<PropertiesPanelProps, "onRenameGroup" | "onToggleLock" | "onUngroup">) {
  const nameId = useId();
  const members = elements.filter((el) => el.groupId === group.id);
  return (
    <>
      <div className="flex flex-col gap-1.5">
        <Label htmlFor={nameId}>Group Name</Label>
        <Input id={nameId} value={group.name} onChange={(e: ChangeEvent<HTMLInputElement>) => onRenameGroup(group.id, e.target.value)} />
      </div>
      {/* Side by side the lock button takes the spare room; in a narrow panel the two wrap and each fills its line. */}
      <div className="flex flex-wrap gap-2">
        <Button variant="outline" size="sm" className="grow-1000" onClick={() => onToggleLock(group.id)}>
          {group.locked ? <LockOpen /> : <Lock />}
          {group.locked ? "Unlock Group" : "Lock Group"}
        </Button>
        <Button variant="destructive" size="sm" className="grow" onClick={() => onUngroup(group.id)}>
          <Ungroup />
          Ungroup
        </Button>
      </div>
      <p className="text-xs text-muted-foreground">
        {group.locked ? "Locked: Elements move together." : "Unlocked: Elements can be moved individually."}
      </p>
      <Separator />
      <div className="flex flex-col gap-2">
        <p className="text-sm font-medium">{`Elements in Group (${members.length})`}</p>
        <div className="flex max-h-60 flex-col gap-1 overflow-y-auto">
          {members.map((el) => (
            <div key={el.id} className="flex items-center justify-between gap-2 rounded-md bg-muted/50 px-2 py-1.5 text-sm">
              <span className="truncate">{el.name || el.type}</span>
              <Badge variant="secondary">{el.type}</Badge>
            </div>
          ))}
        </div>
      </div>
    </>
  );
}
