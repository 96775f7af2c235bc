import type { EditorDocument } from "../applyCommand";
import type { OverlayCommandManager } from "../OverlayCommandManager";
import { randomIdPart, type FactoryDeps } from "../overlayModel";
import type { ElementGroup, OverlayElement } from "../overlayTypes";

/** A group of elements saved on the backend, to be placed into any overlay again. */
export interface GroupAsset {
  id: string;
  name: string;
  updatedAt?: string;
  /** `group` is absent in assets saved by the alert editor. */
  data?: { group?: ElementGroup; elements?: OverlayElement[] };
}

export interface GroupAssetRecord {
  name: string;
  data: { group: ElementGroup; elements: OverlayElement[] };
}

/** Why the selected group cannot be saved, or its name for the dialog. */
export function saveDialogStart(doc: EditorDocument, selectedGroup: string | null): { error: string } | { name: string } {
  if (!selectedGroup) return { error: "Select a group first" };
  const group = doc.groups.find((g) => g.id === selectedGroup);
  if (!group) return { error: "Group not found" };
  if (!doc.elements.some((el) => el.groupId === group.id)) return { error: "Group has no elements" };
  return { name: group.name };
}

/** What is sent for the selected group: its record and its members, lowest zIndex first. */
export function groupAssetRecord(doc: EditorDocument, selectedGroup: string | null, name: string): GroupAssetRecord | null {
  const trimmed = name.trim();
  const group = doc.groups.find((g) => g.id === selectedGroup);
  if (!group || !trimmed) return null;
  const elements = doc.elements
    .map((el, index) => ({ el, index }))
    .filter(({ el }) => el.groupId === group.id)
    .sort((a, b) => (a.el.zIndex ?? 0) - (b.el.zIndex ?? 0) || a.index - b.index)
    .map(({ el }) => el);
  return { name: trimmed, data: { group, elements } };
}

export interface Insertion {
  doc: EditorDocument;
  group: ElementGroup;
  count: number;
}

/**
 * Places a copy of the asset above everything in the document, as a new group that keeps
 * the stored order, and tells the manager: one recorded "element:add" per copy, then the
 * whole document. An asset without a group record (the alert editor saves those) becomes
 * a group named after the asset.
 */
export function insertGroupAsset(
  doc: EditorDocument,
  asset: GroupAsset,
  manager: Pick<OverlayCommandManager, "addElement" | "emitOverlayUpdate">,
  deps: FactoryDeps = {},
): Insertion {
  const now = deps.now ?? Date.now;
  const random = deps.random ?? Math.random;
  const stored = Array.isArray(asset.data?.elements) ? asset.data.elements : [];
  const storedGroup: Partial<ElementGroup> = asset.data?.group ?? { name: asset.name };

  const groupId = `group-${now()}`;
  const top = Math.max(0, ...doc.elements.map((el) => el.zIndex ?? 0));
  // Deep copies: the stored records belong to the query cache and must stay as loaded.
  const copies = stored.map(
    (el, i): OverlayElement => ({
      ...structuredClone(el),
      id: `element-${now()}-${randomIdPart(random)}-${random().toString(36).substring(2, 5)}`,
      groupId,
      zIndex: top + i + 1,
    }),
  );
  const group: ElementGroup = {
    id: groupId,
    name: storedGroup.name ?? asset.name,
    locked: storedGroup.locked ?? true,
    ...(storedGroup.scale !== undefined && { scale: storedGroup.scale }),
    ...(storedGroup.rotation !== undefined && { rotation: storedGroup.rotation }),
    hidden: false,
  };

  const next: EditorDocument = { elements: [...doc.elements, ...copies], groups: [...doc.groups, group] };
  for (const copy of copies) manager.addElement(copy);
  manager.emitOverlayUpdate(next);
  return { doc: next, group, count: copies.length };
}
