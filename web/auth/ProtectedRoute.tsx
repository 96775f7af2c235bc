import { useEffect, useState, type ReactNode } from "react";
import { Navigate } from "react-router";
import { authApi } from "../api/endpoints";
import { isDesktop } from "../desktop/core";
import { readPageToken } from "./pageToken";
import { Spinner } from "../components/Spinner";

type GuardState = "loading" | "auth" | "unauth";

export function ProtectedRoute({ children }: { children: ReactNode }) {
  const [state, setState] = useState<GuardState>("loading");

  useEffect(() => {
    let mounted = true;
    if (isDesktop() && readPageToken()) {
      setState("auth");
      return;
    }
    authApi.getCurrentUser().then(
      () => mounted && setState("auth"),
      () => mounted && setState("unauth"),
    );
    return () => {
      mounted = false;
    };
  }, []);

  if (state === "loading") {
    return (
      <div className="flex h-full min-h-screen items-center justify-center">
        <Spinner className="size-8" />
      </div>
    );
  }
  if (state === "unauth") return <Navigate to="/login" replace />;
  return <>{children}</>;
}
