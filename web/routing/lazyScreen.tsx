import { Component, lazy, Suspense, useEffect, type ComponentType, type ErrorInfo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Spinner } from "../components/Spinner";
import { Button } from "../components/ui/button";
import { splashScreenLoading } from "../splash/splashFade";

/** Shown in the frame's content area while a screen's code loads. */
export function ScreenFallback() {
  const { t } = useTranslation("common");
  useEffect(() => splashScreenLoading(), []);
  return (
    <div
      role="status"
      aria-label={t("loading")}
      data-testid="screen-loading"
      className="flex h-full min-h-32 items-center justify-center"
    >
      <Spinner className="size-8" />
    </div>
  );
}

function ScreenLoadError() {
  const { t } = useTranslation("common");
  return (
    <div
      role="alert"
      data-testid="screen-load-failed"
      className="flex h-full min-h-32 flex-col items-center justify-center gap-4 p-6 text-center"
    >
      <p className="text-destructive">{t("screenLoadFailed")}</p>
      <Button variant="outline" size="sm" onClick={() => window.location.reload()}>
        {t("reload")}
      </Button>
    </div>
  );
}

/** A screen whose code cannot be loaded (or that fails while drawing) says so instead of leaving the window blank. */
class ScreenBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("[DEBUG] screen failed:", error, info.componentStack);
  }

  render() {
    return this.state.failed ? <ScreenLoadError /> : this.props.children;
  }
}

/**
 * A screen loaded from its own chunk when first shown. `name` is the screen's
 * export in that module, so the pages keep their named exports.
 */
export function lazyScreen<M extends Record<K, ComponentType>, K extends keyof M & string>(load: () => Promise<M>, name: K) {
  const Screen = lazy(async (): Promise<{ default: ComponentType }> => ({ default: (await load())[name] }));
  function LazyScreen() {
    return (
      <ScreenBoundary>
        <Suspense fallback={<ScreenFallback />}>
          <Screen />
        </Suspense>
      </ScreenBoundary>
    );
  }
  LazyScreen.displayName = `Lazy(${name})`;
  return LazyScreen;
}
