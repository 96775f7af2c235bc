import { create } from "zustand";
import type { ApiError } from "../api/client";
import { authApi } from "../api/endpoints";

/** Set once the backend has confirmed that the stored login is no longer valid. */
export const useSessionExpiry = create<{ expired: boolean }>(() => ({ expired: false }));

const statusOf = (error: unknown) => (error as ApiError | undefined)?.response?.status;

let check: Promise<void> | null = null;

/**
 * Called with every failed query and mutation. A 401 may be about one record only, so
 * the session's own user request decides: when that is refused too, the login has expired.
 * The token itself stays where it is; the user chooses to log in again.
 */
export function noteRequestFailure(error: unknown): Promise<void> {
  if (statusOf(error) !== 401 || useSessionExpiry.getState().expired) return Promise.resolve();
  check ??= authApi
    .getCurrentUser()
    .then(
      () => undefined,
      (e: unknown) => {
        if (statusOf(e) === 401) useSessionExpiry.setState({ expired: true });
      },
    )
    .finally(() => {
      check = null;
    });
  return check;
}

export function clearSessionExpiry(): void {
  useSessionExpiry.setState({ expired: false });
}
