import { lazy, Suspense, useEffect } from "react";
import { create } from "zustand";
import { afterFirstScreen } from "../../splash/splashFade";

export interface ConfirmOptions {
  /** The question, e.g. "Are you sure you want to delete this project?". */
  message: string;
  /** Defaults to the translated "Please confirm". */
  title?: string;
  /** Defaults to the translated "Delete" for destructive questions, else "Confirm". */
  confirmLabel?: string;
  /** Defaults to the translated "Cancel". */
  cancelLabel?: string;
  /** Red confirm button; the cancel button takes the first focus. */
  destructive?: boolean;
}

export interface ConfirmRequest {
  id: number;
  options: ConfirmOptions;
  resolve: (answer: boolean) => void;
  answered: boolean;
}

interface ConfirmState {
  queue: ConfirmRequest[];
  hosts: number;
}

const useConfirmStore = create<ConfirmState>(() => ({ queue: [], hosts: 0 }));
let nextId = 1;

/**
 * Asks the user a yes/no question in the app's own dialog and resolves with the
 * answer; Escape, the backdrop and "Cancel" answer false. Questions asked while one
 * is open wait their turn. Needs one mounted `ConfirmDialogHost`.
 */
export function confirmDialog(options: ConfirmOptions): Promise<boolean> {
  if (useConfirmStore.getState().hosts === 0) {
    console.error("confirmDialog: no ConfirmDialogHost is mounted; answering no");
    return Promise.resolve(false);
  }
  return new Promise((resolve) => {
    useConfirmStore.setState((s) => ({ queue: [...s.queue, { id: nextId++, options, resolve, answered: false }] }));
  });
}

function answer(request: ConfirmRequest, value: boolean) {
  if (request.answered) return;
  request.resolve(value);
  useConfirmStore.setState((s) => ({ queue: s.queue.map((r) => (r === request ? { ...r, answered: true } : r)) }));
}

function dropAnswered() {
  useConfirmStore.setState((s) => ({ queue: s.queue.filter((r) => !r.answered) }));
}

function register() {
  useConfirmStore.setState((s) => ({ hosts: s.hosts + 1 }));
  return () => {
    // Nobody is left to answer: the waiting questions count as declined.
    const { hosts, queue } = useConfirmStore.getState();
    if (hosts === 1) for (const r of queue) if (!r.answered) r.resolve(false);
    useConfirmStore.setState({ hosts: hosts - 1, queue: hosts === 1 ? [] : queue });
  };
}

// The dialog's code is not needed to draw the first screen: it arrives right after it.
const loadView = () => import("./confirm-dialog-view");
const ConfirmDialogView = lazy(async () => ({ default: (await loadView()).ConfirmDialogView }));
afterFirstScreen(loadView);

/** Shows the questions of `confirmDialog`; mounted once beside the toast host. */
export function ConfirmDialogHost() {
  const request = useConfirmStore((s) => s.queue[0]);
  useEffect(register, []);
  return request ? (
    <Suspense fallback={null}>
      <ConfirmDialogView key={request.id} request={request} onAnswer={answer} onClosed={dropAnswered} />
    </Suspense>
  ) : null;
}
