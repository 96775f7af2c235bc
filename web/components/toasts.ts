import { deferredModule } from "../routing/deferredModule";
import { afterFirstScreen } from "../splash/splashFade";

// react-hot-toast for the code of the first screen: no toast shows before it is
// drawn, so the library arrives right after it, and a toast asked for earlier
// shows as soon as it is there.

/** The library, loaded once; the toast host takes its component from here. */
export const toastLibrary = deferredModule(() => import("react-hot-toast"));
afterFirstScreen(toastLibrary.load);

type Toast = typeof import("react-hot-toast").default;

function withToast(show: (toast: Toast) => void) {
  const loaded = toastLibrary.current();
  if (loaded) show(loaded.default);
  else
    toastLibrary.load().then(
      (module) => show(module.default),
      (error: unknown) => console.error("[DEBUG] toasts could not be loaded:", error),
    );
}

export const toast = {
  success: (message: string) => withToast((t) => t.success(message)),
  error: (message: string) => withToast((t) => t.error(message)),
};
