import { useMemo, useReducer } from "react";
import type { AlertTemplate } from "../../hooks/alerts";
import type { ElementGroup, OverlayElement } from "../overlayTypes";
import { alertEditorReducer, initialAlertEditorState } from "./alertEditorReducer";
import { canRedo, canUndo } from "./alertHistory";
import { defaultAlertFields, type AlertFields } from "./alertRecords";

type Update<T> = T | ((current: T) => T);

/**
 * The alert editor's template, layout, selections and snapshot history. With `awaitingLoad`
 * nothing is edited until the stored template has been loaded.
 */
export function useAlertEditorState(defaultName: string, awaitingLoad = false) {
  const [state, dispatch] = useReducer(alertEditorReducer, defaultName, (name) => initialAlertEditorState(defaultAlertFields(name), !awaitingLoad));

  const ops = useMemo(
    () => ({
      setSelectedElement: (id: string | null) => dispatch({ type: "setSelectedElement", id }),
      setSelectedElements: (ids: string[]) => dispatch({ type: "setSelectedElements", ids }),
      setSelectedGroup: (id: string | null) => dispatch({ type: "setSelectedGroup", id }),
      toggleExpandedGroup: (id: string) => dispatch({ type: "toggleExpandedGroup", id }),
      setShowAddMenu: (show: boolean) => dispatch({ type: "setShowAddMenu", show }),
      setElements: (update: Update<OverlayElement[]>) => dispatch({ type: "setElements", update }),
      setGroups: (update: Update<ElementGroup[]>) => dispatch({ type: "setGroups", update }),
      updateElement: (id: string, changes: Partial<OverlayElement>) => dispatch({ type: "updateElement", id, changes }),
      /** A change made in the properties panel: recorded, one undo step per field while it is typed into. */
      editProperties: (id: string, changes: Partial<OverlayElement>, alone = false) => dispatch({ type: "editProperties", id, changes, alone }),
      /** The typing into a field ended (it lost the focus): its next change is a new undo step. */
      endTyping: () => dispatch({ type: "endTyping" }),
      addElement: (element: OverlayElement) => dispatch({ type: "addElement", element }),
      deleteElement: (id: string) => dispatch({ type: "deleteElement", id }),
      renameGroup: (id: string, name: string) => dispatch({ type: "renameGroup", id, name }),
      toggleGroupLock: (id: string) => dispatch({ type: "toggleGroupLock", id }),
      toggleElementHidden: (id: string) => dispatch({ type: "toggleElementHidden", id }),
      toggleGroupHidden: (id: string) => dispatch({ type: "toggleGroupHidden", id }),
      addToGroup: (elementId: string, groupId: string) => dispatch({ type: "addToGroup", elementId, groupId }),
      ungroup: (groupId: string) => dispatch({ type: "ungroup", groupId }),
      groupSelected: (group: ElementGroup) => dispatch({ type: "groupSelected", group }),
      pushHistory: (elements?: OverlayElement[], groups?: ElementGroup[]) => dispatch({ type: "pushHistory", elements, groups }),
      /** A canvas gesture starts on the element: undo and redo wait until it ends. */
      startGesture: (id: string) => dispatch({ type: "startGesture", id }),
      /** The canvas gesture ended: one snapshot of the layout it left. */
      endGesture: () => dispatch({ type: "endGesture" }),
      initHistory: (elements: OverlayElement[], groups: ElementGroup[]) => dispatch({ type: "initHistory", elements, groups }),
      undo: () => dispatch({ type: "undo" }),
      redo: () => dispatch({ type: "redo" }),
      setFields: (changes: Partial<AlertFields>) => dispatch({ type: "setFields", changes }),
      load: (template: AlertTemplate) => dispatch({ type: "load", template }),
      saved: (at: number) => dispatch({ type: "saved", at }),
    }),
    [],
  );

  return { ...state, canUndo: canUndo(state.history), canRedo: canRedo(state.history), ...ops };
}

export type AlertEditorStateApi = ReturnType<typeof useAlertEditorState>;
