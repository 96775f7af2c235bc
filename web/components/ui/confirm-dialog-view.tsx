import { Dialog as BaseDialog } from "@base-ui/react/dialog";
import { useRef } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "./button";
import type { ConfirmRequest } from "./confirm-dialog";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "./dialog";

interface ConfirmDialogViewProps {
  request: ConfirmRequest;
  onAnswer: (request: ConfirmRequest, value: boolean) => void;
  /** The dialog has finished closing. */
  onClosed: () => void;
}

/** One question of `confirmDialog` (its own chunk, loaded by `ConfirmDialogHost`). */
export function ConfirmDialogView({ request, onAnswer, onClosed }: ConfirmDialogViewProps) {
  const { t } = useTranslation("common");
  const cancelRef = useRef<HTMLButtonElement>(null);
  const { message, title, confirmLabel, cancelLabel, destructive = false } = request.options;
  return (
    <Dialog
      open={!request.answered}
      onOpenChange={(open) => {
        if (!open) onAnswer(request, false);
      }}
      onOpenChangeComplete={(open) => {
        if (!open) onClosed();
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
          <Button variant="outline" ref={cancelRef} onClick={() => onAnswer(request, false)}>
            {cancelLabel ?? t("cancel")}
          </Button>
          <Button
            variant={destructive ? "destructive" : "default"}
            className={destructive ? "bg-destructive text-destructive-foreground hover:bg-destructive/90" : undefined}
            onClick={() => onAnswer(request, true)}
          >
            {confirmLabel ?? (destructive ? t("delete") : t("confirm"))}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
