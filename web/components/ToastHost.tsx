import { lazy, Suspense } from "react";
import { toastLibrary } from "./toasts";

const Toaster = lazy(async () => ({ default: (await toastLibrary.load()).Toaster }));

/** The toast host; its options hold for every toast that gives none of its own. */
export function ToastHost() {
  return (
    <Suspense fallback={null}>
      <Toaster position="top-right" toastOptions={{ duration: 4000, style: { background: "#363636", color: "#fff" } }} />
    </Suspense>
  );
}
