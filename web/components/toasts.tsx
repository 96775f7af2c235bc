import { lazy, Suspense } from "react";
import { deferredModule } from "../routing/deferredModule";
import { afterFirstScreen } from "../splash/splashFade";

// react-hot-toast for the code of the first screen: no toast shows before it is
// drawn, so the library arrives right after it, and a toast asked for earlier
// shows as soon as it is there.

const library = deferredModule(() => import("react-hot-toast"));
afterFirstScreen(library.load);

type Toast = typeof import("react-hot-toast").default;

function withToast(show: (toast: Toast) => void) {
  const loaded = library.current();
  if (loaded) show(loaded.default);
  else
    library.load().then(
      (module) => show(module.default),
      (error: unknown) => console.error("[DEBUG] toasts could not be loaded:", error),
    );
}

export const toast = {
  success: (message: string) => withToast((t) => t.success(message)),
  error: (message: string) => withToast((t) => t.error(message)),
};

const Toaster = lazy(async () => ({ default: (await library.load()).Toaster }));

/** The toast host; its options hold for every toast that gives none of its own. */
export function ToastHost() {
  return (
    <Suspense fallback={null}>
      <Toaster position="top-right" toastOptions={{ duration: 4000, style: { background: "#363636", color: "#fff" } }} />
    </Suspense>
  );
}
