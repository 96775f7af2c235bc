import { useCallback } from "react";
import { useNavigate } from "react-router";
import { apiClient } from "../api/client";
import { toast } from "../components/toasts";
import { clearToken } from "../desktop/commands";
import { isDesktop } from "../desktop/core";
import { clearLoginKeys } from "./session";

export const LOGOUT_SUCCESS = "Logged out successfully!";
export const LOGOUT_FAILED = "Logout failed: the saved login could not be removed";

/**
 * The header's logout. In the desktop the native copy of the token goes first: if it
 * cannot be removed, the app would sign itself in again on the next route change, so
 * the logout stops there and says so.
 */
export function useLogout() {
  const navigate = useNavigate();
  return useCallback(async () => {
    if (isDesktop()) {
      try {
        await clearToken();
      } catch (error) {
        console.error("[DEBUG] clear_token failed:", error);
        toast.error(LOGOUT_FAILED);
        return;
      }
    }
    try {
      await apiClient.post("/api/auth/logout");
    } catch {
      // the local logout goes on regardless
    }
    clearLoginKeys();
    toast.success(LOGOUT_SUCCESS);
    void navigate("/login");
  }, [navigate]);
}
