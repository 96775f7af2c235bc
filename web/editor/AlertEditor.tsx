import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useParams, type Location } from "react-router";
import { alertsApi } from "../api/endpoints";
import { useAssets } from "../audio/useAssets";
import { useAlertTemplate } from "../hooks/alerts";
import { useCopyMark } from "../pages/alerts/useCopyMark";
import { AlertCanvas } from "./alert/AlertCanvas";
import { newAlertElement } from "./alert/alertRecords";
import { HIDDEN_MENU, type ContextMenuState } from "./canvasTypes";
import { LeaveGuard } from "./LeaveGuard";
import { useAddMenuDismiss } from "./layers/useAddMenuDismiss";
import { LoadNotice } from "./LoadNotice";
import { AlertSettingsCard } from "./alert/AlertSettingsCard";
import { AlertTopBar } from "./alert/AlertTopBar";
import { useAlertEditorActions, useUndoRedoKeys, type ContinuedEditor } from "./alert/useAlertEditorActions";
import { useAlertEditorState } from "./alert/useAlertEditorState";
import type { ElementType } from "./overlayTypes";
import { LayersPanel } from "./layers/LayersPanel";
import { NO_GROUP_DRAG, NO_LIST_DRAG, SIDE_PANEL_WIDTH } from "./panelTypes";
import { PropertiesPanel } from "./properties/PropertiesPanel";

const noop = () => {};
// Creating a template moves on to its stored address in the same editor: nothing is left behind.
const continuesEditor = (next: Location) => (next.state as ContinuedEditor | null)?.continuedFrom !== undefined;

/**
 * One editor per template. Creating a template moves the same editor to the stored
 * template's address, so nothing is reloaded or lost on the way.
 */
export function AlertEditor() {
  const routeId = useParams().id ?? "";
  const continued = (useLocation().state as ContinuedEditor | null)?.continuedFrom;
  return <AlertEditorPage key={continued ?? routeId} />;
}

function AlertEditorPage() {
  const { t } = useTranslation("alerts");
  const routeId = useParams().id ?? "";
  const editor = useAlertEditorState(t("newAlert"), routeId !== "");
  const { fields, elements, groups, selectedElement, selectedElements, selectedGroup } = editor;
  const [showGrid, setShowGrid] = useState(true);
  const [contextMenu, setContextMenu] = useState<ContextMenuState>(HIDDEN_MENU);
  const addMenuRef = useRef<HTMLDivElement>(null);
  const obs = useCopyMark(t("copyFailed"));

  const template = useAlertTemplate(routeId);
  const assets = useAssets();
  const actions = useAlertEditorActions(editor, routeId);
  useUndoRedoKeys(editor.undo, editor.redo);

  // Only a reply fetched for this visit is taken: a copy still in the cache may be older
  // than the stored template, and edits made on it would be saved over the newer one.
  const { load } = editor;
  const fresh = template.isFetchedAfterMount ? template.data : undefined;
  useEffect(() => {
    if (fresh) load(fresh);
  }, [fresh, load]);

  // Until the stored template is here, the canvas would show the defaults as if they were it,
  // and nothing can be edited.
  const waiting = !editor.ready;

  const { showAddMenu, setShowAddMenu } = editor;
  useAddMenuDismiss(showAddMenu, addMenuRef, () => setShowAddMenu(false));

  const selectElement = (id: string | null, multi: boolean) => {
    if (multi && id) {
      editor.setSelectedElements(selectedElements.includes(id) ? selectedElements.filter((x) => x !== id) : [...selectedElements, id]);
      if (selectedElement === null) editor.setSelectedElement(id);
      return;
    }
    editor.setSelectedElement(id);
    editor.setSelectedElements(id ? [id] : []);
  };

  const addElement = (type: ElementType) => {
    setShowAddMenu(false);
    editor.addElement(newAlertElement(type, 20, 20, elements.length));
  };

  const groupSelected = () => {
    editor.groupSelected({ id: `group-${Date.now()}`, name: `Group ${groups.length + 1}`, locked: false });
  };

  const view = { elements, groups, selectedElement, selectedElements, selectedGroup };
  const editing = elements.some((el) => el.id === selectedElement);

  return (
    <div className="flex h-full flex-col" data-testid="alert-editor">
      <AlertTopBar
        name={waiting ? "" : fields.name}
        eventType={fields.eventType}
        locked={waiting}
        canUndo={editor.canUndo}
        canRedo={editor.canRedo}
        showGrid={showGrid}
        savedId={routeId}
        obsCopied={obs.marked !== null}
        canSave={actions.canSave}
        onName={(name) => editor.setFields({ name })}
        onEventType={(eventType) => editor.setFields({ eventType })}
        onUndo={editor.undo}
        onRedo={editor.redo}
        onToggleGrid={() => setShowGrid((g) => !g)}
        onCopyObsUrl={() => void obs.copy("obs", alertsApi.getAlertLiveUrl(routeId))}
        onPreview={actions.preview}
        onSave={actions.save}
      />
      <div className="flex min-h-0 flex-1">
        <LayersPanel
          {...view}
          className={SIDE_PANEL_WIDTH}
          expandedGroups={editor.expandedGroups}
          listDragState={NO_LIST_DRAG}
          groupDragState={NO_GROUP_DRAG}
          showAddMenu={showAddMenu}
          addDisabled={waiting}
          addMenuRef={addMenuRef}
          onSelectElement={selectElement}
          onSelectGroup={editor.setSelectedGroup}
          onToggleExpanded={editor.toggleExpandedGroup}
          onDeleteElement={editor.deleteElement}
          onUngroup={editor.ungroup}
          onAddElement={addElement}
          onToggleAddMenu={() => setShowAddMenu(!showAddMenu)}
          onToggleElementHidden={editor.toggleElementHidden}
          onToggleGroupHidden={editor.toggleGroupHidden}
          onInsertGroupAsset={noop}
          onListDragStart={noop}
          onListDragOver={noop}
          onListDragLeave={noop}
          onListDrop={noop}
          onListDragEnd={noop}
          onGroupDragStart={noop}
          onGroupDragOver={noop}
          onGroupDragLeave={noop}
          onGroupDrop={noop}
          onGroupDragEnd={noop}
        />
        {waiting ? (
          <div className="flex min-w-0 flex-1 flex-col items-center justify-center gap-3 text-muted-foreground" data-testid="alert-load-notice">
            <LoadNotice failed={template.isError} message={t("templateLoadFailed")} onRetry={() => void template.refetch()} />
          </div>
        ) : (
          <AlertCanvas
            elements={elements}
            selectedElement={selectedElement}
            selectedElements={selectedElements}
            showGrid={showGrid}
            canvasWidth={fields.canvasWidth}
            canvasHeight={fields.canvasHeight}
            contextMenu={contextMenu}
            onContextMenu={setContextMenu}
            setElements={editor.setElements}
            updateElement={editor.updateElement}
            setSelectedElement={editor.setSelectedElement}
            setSelectedElements={editor.setSelectedElements}
            startGesture={editor.startGesture}
            endGesture={editor.endGesture}
          />
        )}
        {editing ? (
          // A field that loses the focus ends its burst of typing: the next change is a new undo step.
          <div className="contents" onBlur={editor.endTyping}>
            <PropertiesPanel
              {...view}
              className={SIDE_PANEL_WIDTH}
              assetsData={assets.data ? { data: { assets: assets.data } } : undefined}
              uploadMutation={actions.upload}
              fileInputRef={actions.fileInputRef}
              onUpdateElement={editor.editProperties}
              onGroupSelected={groupSelected}
              onUngroup={editor.ungroup}
              onToggleLock={editor.toggleGroupLock}
              onRenameGroup={editor.renameGroup}
              onFileChange={actions.onFileChange}
            />
          </div>
        ) : (
          <AlertSettingsCard className={SIDE_PANEL_WIDTH} fields={fields} assets={assets.data} disabled={waiting} onChange={editor.setFields} />
        )}
      </div>
      <LeaveGuard dirty={editor.edits !== editor.cleanAt} keeps={continuesEditor} />
    </div>
  );
}
