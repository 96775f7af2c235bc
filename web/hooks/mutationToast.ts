import { backendErrorMessage } from "../api/client";
import { toast } from "../components/toasts";

/** Error toast of a data hook: the backend's own message when it sent one, else the fixed text. */
export function toastFailure(error: unknown, fallback: string): void {
  toast.error(backendErrorMessage(error) ?? fallback);
}
