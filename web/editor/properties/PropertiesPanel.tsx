import { Settings } from "lucide-react";
import { Card } from "../../components/ui/card";
import { mergeClasses } from "../../components/ui/mergeClasses";
import type { OverlayElement } from "../overlayTypes";
import type { PropertiesPanelProps } from "../panelTypes";
import { ElementProperties } from "./ElementProperties";
import { GroupProperties } from "./GroupProperties";

/**
 * The editor's right column. It keeps no state: every control shows the host's value and
 * reports each change at once. A selected group takes precedence over a selected element.
 */
export function PropertiesPanel(props: PropertiesPanelProps) {
  const { elements, groups, selectedElement, selectedGroup, onUpdateElement, className, ...host } = props;
  const element = selectedElement ? elements.find((el) => el.id === selectedElement) : undefined;

  let body;
  if (selectedGroup) {
    const group = groups.find((g) => g.id === selectedGroup);
    body = group ? <GroupProperties group={group} elements={elements} {...host} /> : null;
  } else if (element) {
    const onChange = (changes: Partial<OverlayElement>) => onUpdateElement(element.id, changes);
    body = <ElementProperties key={element.id} element={element} onChange={onChange} host={{ groups, ...host }} />;
  } else {
    body = (
      <div className="flex flex-1 flex-col items-center justify-center gap-2 text-center text-sm text-muted-foreground">
        <Settings className="size-8" />
        <p>Select an element to edit its properties</p>
      </div>
    );
  }

  return (
    <Card data-testid="properties-panel" className={mergeClasses("h-full w-72 shrink-0 gap-0 rounded-none border-l border-border py-0 ring-0", className)}>
      <div className="shrink-0 border-b border-border p-3">
        <h2 className="text-sm font-semibold">Properties</h2>
      </div>
      <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-3">{body}</div>
    </Card>
  );
}
