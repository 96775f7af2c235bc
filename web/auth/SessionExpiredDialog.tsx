import { Dialog as BaseDialog } from "@base-ui/react/dialog";
import { useQueryClient } from "@tanstack/react-query";
import { LogIn } from "lucide-react";
import { useState } from "react";
import toast from "react-hot-toast";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { Button } from "../components/ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../components/ui/dialog";
import { clearToken } from "../desktop/commands";
import { isDesktop } from "../desktop/core";
import { clearLoginKeys } from "./session";
import { clearSessionExpiry, useSessionExpiry } from "./sessionExpiry";
import { LOGOUT_FAILED } from "./useLogout";

/**
 * Tells the user that the backend no longer accepts the login, instead of letting every
 * screen look empty. The only way on is to log in again: the dead login is removed on
 * both sides first, so that start-up cannot bring it back.
 */
export function SessionExpiredDialog() {
  const { t } = useTranslation("auth");
  const expired = useSessionExpiry((s) => s.expired);
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const [busy, setBusy] = useState(false);

  const loginAgain = async () => {
    setBusy(true);
    try {
      if (isDesktop()) await clearToken();
    } catch (error) {
      console.error("[DEBUG] clear_token failed:", error);
      toast.error(LOGOUT_FAILED);
      setBusy(false);
      return;
    }
    clearLoginKeys();
    queryClient.clear();
    clearSessionExpiry();
    setBusy(false);
    void navigate("/login");
  };

  return (
    // Controlled and never closed from inside: Escape and the backdrop leave it open.
    <Dialog open={expired}>
      <DialogContent showCloseButton={false} role="alertdialog" data-testid="session-expired">
        <DialogHeader>
          <DialogTitle>{t("sessionExpiredTitle")}</DialogTitle>
          <BaseDialog.Description className="text-muted-foreground">{t("sessionExpiredText")}</BaseDialog.Description>
        </DialogHeader>
        <DialogFooter>
          <Button onClick={() => void loginAgain()} disabled={busy}>
            <LogIn />
            {t("loginAgain")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
