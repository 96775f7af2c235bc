import { useMutation, useQuery } from "@tanstack/react-query";
import { ArrowLeft, Check, Copy, Grid3x3, Group, Monitor, Save, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type ChangeEvent, type MouseEvent, type ReactElement } from "react";
import toast from "react-hot-toast";
import { useTranslation } from "react-i18next";
import { Link, useParams, useSearchParams } from "react-router";
import { io } from "socket.io-client";
import { getApiBaseUrl } from "../api/client";
import { assetsApi, overlaysApi, templatesApi } from "../api/endpoints";
import { useAssets } from "../audio/useAssets";
import { Button } from "../components/ui/button";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import { isDesktop } from "../desktop/core";
import { useProjects } from "../hooks/projects";
import { overlayViewerUrl } from "../pages/projectActions";
import type { EditorDocument } from "./applyCommand";
import { CanvasArea, type ContextMenuState, type TooltipState } from "./CanvasArea";
import { snapValue, toCanvasPoint } from "./canvasPoint";
import { closeCommandChannel, openCommandChannel, type ChannelSocket } from "./commandChannel";
import { appendEditorLog } from "./editorLog";
import { addElement, EMPTY_SELECTION, groupSelection, selectionSet, updateElement, type Selection, type SelectionView } from "./editorActions";
import { OverlayCommandManager } from "./OverlayCommandManager";
import { groupOf, readOverlayData } from "./overlayModel";
import type { ElementType, OverlayData, OverlayElement } from "./overlayTypes";
import { CANVAS_HEIGHT, CANVAS_WIDTH } from "./overlayTypes";
import { LayersPanel, PropertiesPanel, type GroupDragState, type ListDragState } from "./panels";

interface StoredDocument {
  name?: string;
  projectId?: string;
  data?: Partial<OverlayData>;
}

interface OverlayRecord {
  name: string;
  canvasWidth: number;
  canvasHeight: number;
  data: OverlayData;
}

const HIDDEN_MENU: ContextMenuState = { visible: false, x: 0, y: 0 };
const HIDDEN_TOOLTIP: TooltipState = { visible: false, x: 0, y: 0, w: 0, h: 0 };
const noop = () => {};

function ToolbarButton({ tip, children }: { tip?: string; children: ReactElement }) {
  if (!tip) return children;
  return (
    <Tooltip>
      <TooltipTrigger render={children} />
      <TooltipContent side="bottom">{tip}</TooltipContent>
    </Tooltip>
  );
}

/** One editor visit per address: moving between editor addresses starts a new document. */
export function OverlayEditor() {
  const routeId = useParams().id ?? "";
  const [search] = useSearchParams();
  return <OverlayEditorPage key={`${routeId}?${search.toString()}`} />;
}

function OverlayEditorPage() {
  const { t } = useTranslation("common");
  const routeId = useParams().id ?? "";
  const [search] = useSearchParams();
  const projectParam = search.get("project") ?? "";
  const templateId = search.get("template") ?? "";
  const existingMode = routeId !== "" && projectParam === "";
  const templateMode = !existingMode && templateId !== "";

  const [name, setName] = useState(() => t("newOverlay"));
  const [doc, setDoc] = useState<EditorDocument>({ elements: [], groups: [] });
  const [savedOverlayId, setSavedOverlayId] = useState(routeId);
  const [selection, setSelection] = useState<Selection>(EMPTY_SELECTION);
  const [showGrid, setShowGrid] = useState(true);
  const [editingElementId, setEditingElementId] = useState<string | null>(null);
  const [contextMenu, setContextMenu] = useState<ContextMenuState>(HIDDEN_MENU);
  const [tooltipState] = useState<TooltipState>(HIDDEN_TOOLTIP);
  const [expandedGroups, setExpandedGroups] = useState<Set<string>>(() => new Set());
  const [listDragState] = useState<ListDragState>({ draggingIndex: null, hoverIndex: null });
  const [groupDragState] = useState<GroupDragState>({ groupId: null, fromId: null, hoverId: null });
  const [showAddMenu, setShowAddMenu] = useState(false);
  const [obsCopied, setObsCopied] = useState(false);
  const [pendingSave, setPendingSave] = useState<OverlayRecord | null>(null);

  const overlayId = templateMode ? "" : savedOverlayId;
  const manager = useMemo(() => new OverlayCommandManager(), []);
  const canvasContainerRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLDivElement>(null);
  const addMenuRef = useRef<HTMLDivElement>(null);
  const fileInputRef = useRef<HTMLInputElement>(null);

  // Handlers read the latest state through refs so they stay stable for the memoised canvas.
  const docRef = useRef(doc);
  const selectionRef = useRef(selection);
  const showGridRef = useRef(showGrid);
  const editingRef = useRef(editingElementId);
  docRef.current = doc;
  selectionRef.current = selection;
  showGridRef.current = showGrid;
  editingRef.current = editingElementId;
  // Unsaved edits: a later reply of the load must not overwrite them. Edits are
  // counted, so one made while a save runs stays unsaved when that save returns.
  const edits = useRef(0);
  const savedEdits = useRef(0);
  const hasUnsavedEdits = () => edits.current !== savedEdits.current;
  const markSaved = (at: number) => {
    savedEdits.current = at;
  };

  const changeDoc = useCallback((next: EditorDocument) => {
    if (next === docRef.current) return;
    edits.current += 1;
    docRef.current = next;
    setDoc(next);
  }, []);

  const select = useCallback((next: Selection) => {
    selectionRef.current = next;
    setSelection(next);
  }, []);

  // ---- loading ----
  // gcTime 0: every visit loads the stored document afresh instead of showing an old copy.
  const overlayQuery = useQuery({
    queryKey: ["overlay", routeId],
    queryFn: async () => (await overlaysApi.getOverlay<StoredDocument>(routeId)).data.overlay,
    enabled: existingMode,
    gcTime: 0,
  });
  const templateQuery = useQuery({
    queryKey: ["template", templateId],
    queryFn: async () => (await templatesApi.getTemplate<StoredDocument>(templateId)).data.template,
    enabled: templateMode,
    gcTime: 0,
  });
  const loaded = existingMode ? overlayQuery.data : templateMode ? templateQuery.data : undefined;
  const needsLoad = existingMode || templateMode;
  // Until the stored document arrived, a save would write an empty canvas over it.
  const loadSucceeded = !needsLoad || loaded !== undefined;

  useEffect(() => {
    if (!loaded || hasUnsavedEdits()) return;
    const next = readOverlayData(loaded.data);
    docRef.current = next;
    setDoc(next);
    if (typeof loaded.name === "string") setName(loaded.name);
  }, [loaded]);

  const imageAssets = useAssets("IMAGE");
  const projects = useProjects();

  // ---- live channel ----
  useEffect(() => {
    if (!overlayId) return;
    const socket: ChannelSocket = openCommandChannel({
      baseUrl: getApiBaseUrl(),
      overlayId,
      desktop: isDesktop(),
      token: localStorage.getItem("token"),
      connect: (url, options) => io(url, options),
    });
    manager.setSocket(socket);
    manager.setOverlayId(overlayId);
    return () => {
      closeCommandChannel(socket, overlayId);
      manager.setSocket(null);
    };
  }, [overlayId, manager]);

  // ---- canvas and element actions ----
  const onUpdateElement = useCallback(
    (id: string, changes: Partial<OverlayElement>) => changeDoc(updateElement(docRef.current, id, changes, manager)),
    [changeDoc, manager],
  );

  const addAndSelect = useCallback(
    (type: ElementType, place?: (el: OverlayElement) => Partial<OverlayElement>) => {
      const { doc: next, element } = addElement(docRef.current, type, manager, place);
      changeDoc(next);
      select({ ...selectionRef.current, selectedElement: element.id });
      toast.success(`${type} element added!`);
      setShowAddMenu(false);
    },
    [changeDoc, manager, select],
  );

  const onAddElement = useCallback((type: ElementType) => addAndSelect(type), [addAndSelect]);

  const onAddElementAt = useCallback(
    (type: "text" | "image" | "shape", x: number, y: number) => {
      setContextMenu(HIDDEN_MENU);
      const grid = showGridRef.current;
      addAndSelect(type, () => ({ x: snapValue(x - 75, grid), y: snapValue(y - 75, grid) }));
    },
    [addAndSelect],
  );

  const onCanvasContextMenu = useCallback((e: MouseEvent) => {
    e.preventDefault();
    setContextMenu({ visible: true, ...toCanvasPoint(e, canvasContainerRef) });
  }, []);

  const onCanvasMouseDown = useCallback(
    (e: MouseEvent) => {
      setContextMenu(HIDDEN_MENU);
      if (e.target === e.currentTarget) select(EMPTY_SELECTION);
    },
    [select],
  );

  const onElementMouseDown = useCallback(
    (e: MouseEvent, id: string) => {
      e.stopPropagation();
      const el = docRef.current.elements.find((x) => x.id === id);
      if (!el || editingRef.current === id) return;
      const group = groupOf(el, docRef.current.groups);
      const sel = selectionRef.current;
      if (group?.locked) {
        select({ selectedElement: null, selectedElements: [], selectedGroup: group.id });
        return;
      }
      let next: Selection;
      if (e.ctrlKey || e.metaKey) {
        const has = sel.selectedElements.includes(id);
        next = {
          ...sel,
          selectedElements: has ? sel.selectedElements.filter((x) => x !== id) : [...sel.selectedElements, id],
          selectedElement: sel.selectedElement ?? id,
        };
      } else if (sel.selectedElements.includes(id)) {
        next = sel;
      } else {
        next = { ...sel, selectedElements: [], selectedElement: id };
      }
      if (next.selectedGroup && el.groupId !== next.selectedGroup) next = { ...next, selectedGroup: null };
      if (next !== sel) select(next);
    },
    [select],
  );

  const onElementDoubleClick = useCallback((e: MouseEvent, id: string, type: string) => {
    if (type !== "text") return;
    e.stopPropagation();
    setEditingElementId(id);
  }, []);

  const onSetEditingElementId = useCallback((id: string | null) => setEditingElementId(id), []);

  const stopOnly = useCallback((e: MouseEvent) => e.stopPropagation(), []);

  const onGroupSelected = useCallback(() => {
    const result = groupSelection(docRef.current, selectionRef.current, manager);
    if (!result) {
      toast.error("Select at least 2 elements to group");
      return;
    }
    changeDoc(result.doc);
    select({ ...selectionRef.current, selectedElements: [] });
    toast.success(`Created ${result.group.name} with ${result.count} elements`);
  }, [changeDoc, manager, select]);

  // ---- saving ----
  const createOverlay = useMutation({
    mutationFn: ({ projectId, record }: { projectId: string; record: OverlayRecord }) =>
      overlaysApi.createOverlay<{ id: string }>(projectId, { ...record }),
  });
  const updateOverlay = useMutation({
    mutationFn: ({ id, record }: { id: string; record: OverlayRecord }) => overlaysApi.updateOverlay(id, { ...record }),
  });
  const updateTemplate = useMutation({
    mutationFn: ({ id, record }: { id: string; record: { name: string; data: OverlayData } }) =>
      templatesApi.updateTemplate(id, { ...record }),
  });
  const saving = createOverlay.isPending || updateOverlay.isPending || updateTemplate.isPending;

  const submitOverlay = (record: OverlayRecord, chosenProject?: string) => {
    const at = edits.current;
    if (savedOverlayId) {
      updateOverlay.mutate(
        { id: savedOverlayId, record },
        {
          onSuccess: () => {
            markSaved(at);
            toast.success("Overlay updated!");
          },
          onError: () => toast.error("Failed to update overlay"),
        },
      );
      return;
    }
    const projectId = chosenProject ?? projectParam;
    if (!projectId) {
      toast.error("No project ID found");
      return;
    }
    createOverlay.mutate(
      { projectId, record },
      {
        onSuccess: (res) => {
          markSaved(at);
          toast.success("Overlay saved!");
          setSavedOverlayId(res.data.overlay.id);
        },
        onError: () => toast.error("Failed to save overlay"),
      },
    );
  };

  const saveDocument = () => {
    if (!loadSucceeded) return;
    const { elements, groups } = docRef.current;
    if (elements.length === 0) {
      toast.error("Canvas is empty");
      return;
    }
    if (templateMode) {
      const at = edits.current;
      updateTemplate.mutate(
        { id: templateId, record: { name, data: { elements, groups } } },
        {
          onSuccess: () => {
            markSaved(at);
            toast.success("Template updated!");
          },
          onError: () => toast.error("Failed to update template"),
        },
      );
      return;
    }
    const record: OverlayRecord = { name, canvasWidth: CANVAS_WIDTH, canvasHeight: CANVAS_HEIGHT, data: { elements, groups } };
    if (!projectParam && !existingMode) {
      setPendingSave(record);
      return;
    }
    submitOverlay(record);
  };

  // ---- preview, OBS link, upload ----
  const openLivePreview = () => {
    if (!overlayId) {
      toast.error("Please save the overlay first to open live preview");
      return;
    }
    const win = window.open(overlayViewerUrl(overlayId, "live"), "_blank", "width=1920,height=1080");
    if (!win) toast.error("Please allow popups for preview functionality");
  };

  const copyObsLink = () => {
    if (!overlayId) {
      toast.error("Please save the overlay first");
      return;
    }
    navigator.clipboard.writeText(overlayViewerUrl(overlayId, "static")).then(
      () => {
        setObsCopied(true);
        setTimeout(() => setObsCopied(false), 2000);
        toast.success("OBS Link copied!");
      },
      () => toast.error("Failed to copy link"),
    );
  };

  const upload = useMutation({
    mutationFn: (file: File) => assetsApi.uploadAsset<{ id: string }>(file),
  });
  const onFileChange = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    if (!file) return;
    if (!file.type.startsWith("image/")) {
      toast.error("Please select an image file");
      return;
    }
    upload.mutate(file, {
      onSuccess: (res) => {
        const src = `/api/assets/${res.data.asset.id}/file`;
        const selectedId = selectionRef.current.selectedElement;
        appendEditorLog(`[OverlayEditor] upload success, setting src=${src} for element=${selectedId ?? "null"}`);
        const target = docRef.current.elements.find((el) => el.id === selectedId);
        if (target?.type === "image") onUpdateElement(target.id, { src });
        toast.success("Image uploaded!");
      },
      onError: () => toast.error("Failed to upload image"),
    });
    e.target.value = "";
  };

  // ---- layout ----
  const backHref = templateMode
    ? "/templates"
    : existingMode
      ? `/projects/${overlayQuery.data?.projectId ?? ""}`
      : `/projects/${projectParam}`;
  const selected = selectionSet(selection);
  const view: SelectionView = { elements: doc.elements, groups: doc.groups, ...selection };

  return (
    <div className="flex h-full flex-col">
      <header className="flex shrink-0 items-center justify-between gap-4 border-b border-border bg-card px-4 py-2">
        <div className="flex min-w-0 items-center gap-4">
          <Link to={backHref} className="flex items-center gap-1 text-sm text-muted-foreground hover:text-foreground">
            <ArrowLeft className="size-4" />
            {templateMode ? "Back to Templates" : "Back to Project"}
          </Link>
          <div className="min-w-0">
            <h1 className="bg-linear-to-r from-primary to-cyan bg-clip-text text-lg font-bold text-transparent">Brevalon Editor</h1>
            <p className="text-xs text-muted-foreground">1920 x 1080px canvas</p>
          </div>
        </div>
        <div className="flex items-center gap-2">
          <ToolbarButton tip={t("toggleGrid")}>
            <Button variant={showGrid ? "default" : "ghost"} size="sm" onClick={() => setShowGrid((g) => !g)}>
              <Grid3x3 />
              Grid
            </Button>
          </ToolbarButton>
          {selected.length >= 2 && (
            <ToolbarButton tip={t("groupSelectedElements")}>
              <Button variant="outline" size="sm" onClick={onGroupSelected}>
                <Group />
                {`Group ${selected.length} elements`}
              </Button>
            </ToolbarButton>
          )}
          <ToolbarButton tip={t("livePreview")}>
            <Button variant="outline" size="sm" onClick={openLivePreview}>
              <Monitor />
              Live Preview
            </Button>
          </ToolbarButton>
          <ToolbarButton tip={t("copyObsUrl")}>
            <Button variant="outline" size="sm" onClick={copyObsLink}>
              {obsCopied ? <Check /> : <Copy />}
              OBS Link
            </Button>
          </ToolbarButton>
          <Button size="sm" onClick={saveDocument} disabled={saving || !loadSucceeded}>
            <Save />
            {saving ? "Saving..." : templateMode ? "Save Template" : "Save"}
          </Button>
        </div>
      </header>

      <div className="flex min-h-0 flex-1">
        <LayersPanel
          {...view}
          expandedGroups={expandedGroups}
          listDragState={listDragState}
          groupDragState={groupDragState}
          showAddMenu={showAddMenu}
          addMenuRef={addMenuRef}
          onSelectElement={noop}
          onSelectGroup={noop}
          onToggleExpanded={(id) =>
            setExpandedGroups((s) => {
              const next = new Set(s);
              if (!next.delete(id)) next.add(id);
              return next;
            })
          }
          onDeleteElement={noop}
          onUngroup={noop}
          onAddElement={onAddElement}
          onToggleAddMenu={() => setShowAddMenu((v) => !v)}
          onToggleElementHidden={noop}
          onToggleGroupHidden={noop}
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
          onAddToGroup={noop}
          onRemoveFromGroup={noop}
        />
        <CanvasArea
          {...view}
          showGrid={showGrid}
          contextMenu={contextMenu}
          tooltipState={tooltipState}
          editingElementId={editingElementId}
          canvasContainerRef={canvasContainerRef}
          canvasRef={canvasRef}
          onUpdateElement={onUpdateElement}
          onAddElementAt={onAddElementAt}
          onSetEditingElementId={onSetEditingElementId}
          onElementDoubleClick={onElementDoubleClick}
          onCanvasContextMenu={onCanvasContextMenu}
          onCanvasMouseDown={onCanvasMouseDown}
          onElementMouseDown={onElementMouseDown}
          onResizeMouseDown={stopOnly}
          onRotateMouseDown={stopOnly}
          onGroupResizeStart={noop}
          onGroupRotateStart={noop}
        />
        <PropertiesPanel
          {...view}
          assetsData={imageAssets.data ? { data: { assets: imageAssets.data } } : undefined}
          uploadMutation={upload}
          fileInputRef={fileInputRef}
          onUpdateElement={onUpdateElement}
          onGroupSelected={onGroupSelected}
          onUngroup={noop}
          onToggleLock={noop}
          onRenameGroup={noop}
          onFileChange={onFileChange}
        />
      </div>

      {pendingSave && (
        <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60" role="dialog" aria-modal="true" aria-label="Select Project">
          <div className="w-full max-w-md rounded-xl bg-card p-6 ring-1 ring-foreground/10">
            <div className="mb-2 flex items-center justify-between">
              <h2 className="text-lg font-semibold">Select Project</h2>
              <Button variant="ghost" size="icon-sm" aria-label={t("close")} onClick={() => setPendingSave(null)}>
                <X />
              </Button>
            </div>
            <p className="mb-4 text-sm text-muted-foreground">Choose a project to save this overlay to:</p>
            {(projects.data ?? []).length === 0 ? (
              <p className="text-sm text-muted-foreground">No projects found. Create a project first.</p>
            ) : (
              <div className="flex max-h-80 flex-col gap-2 overflow-y-auto">
                {(projects.data ?? []).map((p) => (
                  <button
                    key={p.id}
                    type="button"
                    className="cursor-pointer rounded-lg border border-border p-3 text-left hover:bg-muted"
                    onClick={() => {
                      const record = pendingSave;
                      setPendingSave(null);
                      submitOverlay(record, p.id);
                    }}
                  >
                    <p className="font-medium">{p.name}</p>
                    <p className="text-xs text-muted-foreground">{p.description || "No description"}</p>
                  </button>
                ))}
              </div>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
