import { Dialog as BaseDialog } from "@base-ui/react/dialog";
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { create } from "zustand";
import { Button } from "./button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "./dialog";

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

interface Request {
  id: number;
  options: ConfirmOptions;
  resolve: (answer: boolean) => void;
  answered: boolean;
}

interface ConfirmState {
  queue: Request[];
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

function answer(request: Request, value: boolean) {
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

/** Shows the questions of `confirmDialog`; mounted once beside the toast host. */
export function ConfirmDialogHost() {
  const request = useConfirmStore((s) => s.queue[0]);
  useEffect(register, []);
  return request ? <ConfirmDialogView key={request.id} request={request} /> : null;
}

function ConfirmDialogView({ request }: { request: Request }) {
  const { t } = useTranslation("common");
  const cancelRef = useRef<HTMLButtonElement>(null);
  const { message, title, confirmLabel, cancelLabel, destructive = false } = request.options;
  return (
    <Dialog
      open={!request.answered}
      onOpenChange={(open) => {
        if (!open) answer(request, false);
      }}
      onOpenChangeComplete={(open) => {
        if (!open) dropAnswered();
      }}
    >
      <DialogContent
        showCloseButton={false}
        role="alertdialog"
        data-testid="confirm-dialog"
        initialFocus={destructive ? cancelRef : true}
      >
        <DialogHeader>
          <DialogTitle>{title ?? t("confirmTitle")}</DialogTitle>
          <BaseDialog.Description className="text-muted-foreground">{message}</BaseDialog.Description>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" ref={cancelRef} onClick={() => answer(request, false)}>
            {cancelLabel ?? t("cancel")}
          </Button>
          <Button
            variant={destructive ? "destructive" : "default"}
            className={destructive ? "bg-destructive text-destructive-foreground hover:bg-destructive/90" : undefined}
            onClick={() => answer(request, true)}
          >
            {confirmLabel ?? (destructive ? t("delete") : t("confirm"))}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
