import { useSyncExternalStore } from "react";

export interface DeferredModule<M> {
  /** Loads the module (once; a failed load is tried again on the next call). */
  load(): Promise<M>;
  /** The module once it has loaded. */
  current(): M | undefined;
  /** Hook: the module once it has loaded; renders again when it arrives. */
  useLoaded(): M | undefined;
}

/** A module that is not imported at start but loaded when asked for. */
export function deferredModule<M>(importer: () => Promise<M>): DeferredModule<M> {
  let loaded: M | undefined;
  let loading: Promise<M> | undefined;
  const watchers = new Set<() => void>();
  const subscribe = (onChange: () => void) => {
    watchers.add(onChange);
    return () => watchers.delete(onChange);
  };
  const current = () => loaded;
  return {
    load() {
      loading ??= importer().then(
        (module) => {
          loaded = module;
          watchers.forEach((w) => w());
          return module;
        },
        (error: unknown) => {
          loading = undefined;
          throw error;
        },
      );
      return loading;
    },
    current,
    useLoaded: () => useSyncExternalStore(subscribe, current),
  };
}
