import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useParams, useSearchParams } from "react-router";
import { useStore } from "zustand";
import { useAssets } from "../audio/useAssets";
import { CanvasArea } from "./CanvasArea";
import { EditorToolbar } from "./EditorToolbar";
import { createEditorStore, hasUnsavedEdits } from "./editorStore";
import { useGroupAssets } from "./groupAssets/useGroupAssets";
import { LayersPanel } from "./layers/LayersPanel";
import { useLayerDrag } from "./layers/useLayerDrag";
import { LeaveGuard } from "./LeaveGuard";
import { LoadNotice } from "./LoadNotice";
import { OverlayCommandManager } from "./OverlayCommandManager";
import { SIDE_PANEL_WIDTH } from "./panelTypes";
import { ProjectDialog } from "./ProjectDialog";
import { PropertiesPanel } from "./properties/PropertiesPanel";
import { selectionSet } from "./selection";
import { useCanvasGestures } from "./useCanvasGestures";
import { useCommandChannel } from "./useCommandChannel";
import { useEditorActions } from "./useEditorActions";
import { useEditorKeyboard } from "./useEditorKeyboard";
import { useEditorLoad, type EditorMode } from "./useEditorLoad";
import { useEditorSave } from "./useEditorSave";
import { useImageUpload } from "./useImageUpload";
import { useViewerLinks } from "./viewerLinks";


/** One editor visit per address: moving between editor addresses starts a new document. */
export function OverlayEditor() {
  const routeId = useParams().id ?? "";
  const [search] = useSearchParams();
  return <OverlayEditorPage key={`${routeId}?${search.toString()}`} />;
}

function useEditorMode(): EditorMode {
  const routeId = useParams().id ?? "";
  const [search] = useSearchParams();
  const projectParam = search.get("project") ?? "";
  const templateId = search.get("template") ?? "";
  const existingMode = routeId !== "" && projectParam === "";
  return { routeId, projectParam, templateId, existingMode, templateMode: !existingMode && templateId !== "" };
}

/** The overlay editor: wires the document store, its actions, gestures, keys and saving to the three columns. */
function OverlayEditorPage() {
  const { t } = useTranslation("common");
  const mode = useEditorMode();
  // One document store and one command manager for the whole visit.
  const [store] = useState(() => createEditorStore(t("newOverlay"), !mode.existingMode && !mode.templateMode));
  const [manager] = useState(() => new OverlayCommandManager());
  const canvasContainerRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLDivElement>(null);
  const addMenuRef = useRef<HTMLDivElement>(null);
  const fileInputRef = useRef<HTMLInputElement>(null);

  const load = useEditorLoad(mode, store);
  const save = useEditorSave(mode, store);
  useCommandChannel(save.overlayId, manager);
  const actions = useEditorActions(store, manager, addMenuRef);
  const layerDrag = useLayerDrag(store, manager);
  const groupAssets = useGroupAssets(store, manager);
  const gestures = useCanvasGestures(store, manager, canvasContainerRef);
  useEditorKeyboard(store, manager, actions.applyCommand, gestures.gestureRunning);
  const links = useViewerLinks(save.overlayId);
  const { upload, onFileChange } = useImageUpload(store, actions.onUpdateElement);
  const imageAssets = useAssets("IMAGE");

  const s = useStore(store);
  const dirty = hasUnsavedEdits(s);
  // Every change already went out live: leaving without saving sends the stored document back.
  const discard = () => {
    const saved = store.getState().savedDoc;
    if (saved) manager.emitOverlayUpdate(saved);
  };
  const view = {
    elements: s.elements,
    groups: s.groups,
    selectedElement: s.selectedElement,
    selectedElements: s.selectedElements,
    selectedGroup: s.selectedGroup,
  };
  const notice =
    !s.ready && (load.status === "failed" || load.status === "loading") ? (
      <LoadNotice failed={load.status === "failed"} message={t(mode.templateMode ? "templateLoadFailed" : "overlayLoadFailed")} onRetry={load.retry} />
    ) : undefined;
  const backHref = mode.templateMode ? "/templates" : `/projects/${(mode.existingMode ? load.projectId : mode.projectParam) ?? ""}`;

  return (
    <div className="flex h-full flex-col">
      <EditorToolbar
        templateMode={mode.templateMode}
        backHref={backHref}
        showGrid={s.showGrid}
        // The store keeps the selection to elements the document holds.
        selectedCount={selectionSet(view).length}
        obsCopied={links.obsCopied}
        saving={save.saving}
        canSave={s.ready}
        onToggleGrid={() => store.setState({ showGrid: !store.getState().showGrid })}
        onGroupSelected={actions.onGroupSelected}
        groupSelected={s.selectedGroup !== null}
        onSaveGroupAsset={groupAssets.openSaveDialog}
        onLivePreview={links.openLivePreview}
        onCopyObsLink={() => void links.copyObsLink()}
        onSave={save.saveDocument}
      />

      <div className="flex min-h-0 flex-1">
        <LayersPanel
          {...view}
          className={SIDE_PANEL_WIDTH}
          expandedGroups={s.expandedGroups}
          listDragState={s.listDragState}
          groupDragState={s.groupDragState}
          showAddMenu={s.showAddMenu}
          addDisabled={!s.ready}
          addMenuRef={addMenuRef}
          onSelectElement={actions.onSelectElement}
          onSelectGroup={actions.onSelectGroup}
          onToggleExpanded={actions.onToggleExpanded}
          onDeleteElement={actions.onDeleteElement}
          onUngroup={actions.onUngroup}
          onAddElement={actions.onAddElement}
          onToggleAddMenu={actions.onToggleAddMenu}
          onToggleElementHidden={actions.onToggleElementHidden}
          onToggleGroupHidden={actions.onToggleGroupHidden}
          onInsertGroupAsset={groupAssets.openInsertDialog}
          {...layerDrag}
        />
        <CanvasArea
          {...view}
          showGrid={s.showGrid}
          contextMenu={s.contextMenu}
          tooltipState={s.tooltipState}
          editingElementId={s.editingElementId}
          canvasContainerRef={canvasContainerRef}
          canvasRef={canvasRef}
          notice={notice}
          onUpdateElement={actions.onUpdateElement}
          onAddElementAt={actions.onAddElementAt}
          onSetEditingElementId={actions.onSetEditingElementId}
          onElementDoubleClick={actions.onElementDoubleClick}
          onCanvasContextMenu={gestures.onCanvasContextMenu}
          onCanvasMouseDown={gestures.onCanvasMouseDown}
          onElementMouseDown={gestures.onElementMouseDown}
          onResizeMouseDown={gestures.onResizeMouseDown}
          onRotateMouseDown={gestures.onRotateMouseDown}
          onGroupResizeStart={gestures.onGroupResizeStart}
          onGroupRotateStart={gestures.onGroupRotateStart}
        />
        <PropertiesPanel
          {...view}
          className={SIDE_PANEL_WIDTH}
          assetsData={imageAssets.data ? { data: { assets: imageAssets.data } } : undefined}
          uploadMutation={upload}
          fileInputRef={fileInputRef}
          onUpdateElement={actions.onUpdateElement}
          onGroupSelected={actions.onGroupSelected}
          onUngroup={actions.onUngroup}
          onToggleLock={actions.onToggleLock}
          onRenameGroup={actions.onRenameGroup}
          onFileChange={onFileChange}
        />
      </div>

      <LeaveGuard dirty={dirty} onDiscard={discard} />
      {groupAssets.dialogs}
      <ProjectDialog open={save.choosingProject} onChoose={save.chooseProject} onClose={save.dropPendingSave} />
    </div>
  );
}
