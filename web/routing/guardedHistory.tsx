import {
  createContext,
  startTransition,
  useContext,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import { parsePath, Router, type Location, type UNSAFE_createHashHistory } from "react-router";

export type History = ReturnType<typeof UNSAFE_createHashHistory>;

/** Whether leaving `currentLocation` for `nextLocation` has to be confirmed first. */
export type ShouldBlock = (args: { currentLocation: Location; nextLocation: Location }) => boolean;

export interface Blocker {
  state: "unblocked" | "blocked";
  /** Goes on to where the held navigation was headed. */
  proceed: () => void;
  /** Drops the held navigation and stays. */
  reset: () => void;
}

export interface GuardedHistory extends History {
  /** Holds navigations that `shouldBlock` refuses until removed; one guard at a time, the last set wins. */
  addGuard(shouldBlock: ShouldBlock): () => void;
  /** Runs a held navigation (true) or drops it (false). */
  settle(proceed: boolean): void;
  isHolding(): boolean;
  subscribe(onChange: () => void): () => void;
}

/**
 * Wraps a history so that a screen can hold a navigation until the user has
 * answered (unsaved changes), without a data router: pushes and replaces wait,
 * and a back or forward step is undone until it is confirmed.
 */
export function createGuardedHistory(inner: History): GuardedHistory {
  let guard: ShouldBlock | null = null;
  let held: (() => void) | null = null;
  // The location the app is showing: during a back or forward step `inner.location` is already the next one.
  let shown = inner.location;
  let undoingPop = false;
  let passPop = false;
  const watchers = new Set<() => void>();
  const changed = () => watchers.forEach((w) => w());

  const refuses = (next: Location) => !!guard && guard({ currentLocation: shown, nextLocation: next });
  const target = (to: Parameters<History["push"]>[0], state: unknown): Location => {
    const path = typeof to === "string" ? parsePath(to) : to;
    return {
      pathname: path.pathname ?? shown.pathname,
      search: path.search ?? "",
      hash: path.hash ?? "",
      state: state ?? null,
      key: "",
    };
  };
  const hold = (go: () => void) => {
    held = go;
    changed();
  };

  return {
    get action() {
      return inner.action;
    },
    get location() {
      return inner.location;
    },
    createHref: (to) => inner.createHref(to),
    createURL: (to) => inner.createURL(to),
    encodeLocation: (to) => inner.encodeLocation(to),
    go: (delta) => inner.go(delta),
    push(to, state) {
      if (refuses(target(to, state))) hold(() => inner.push(to, state));
      else inner.push(to, state);
    },
    replace(to, state) {
      if (refuses(target(to, state))) hold(() => inner.replace(to, state));
      else inner.replace(to, state);
    },
    listen(listener) {
      return inner.listen((update) => {
        if (update.action === "POP") {
          if (undoingPop) {
            undoingPop = false;
            return;
          }
          const { delta } = update;
          if (!passPop && delta !== null && refuses(update.location)) {
            undoingPop = true;
            inner.go(-delta);
            hold(() => {
              passPop = true;
              inner.go(delta);
            });
            return;
          }
          passPop = false;
        }
        shown = update.location;
        listener(update);
      });
    },
    addGuard(shouldBlock) {
      guard = shouldBlock;
      return () => {
        if (guard !== shouldBlock) return;
        guard = null;
        if (held) {
          held = null;
          changed();
        }
      };
    },
    settle(proceed) {
      const go = held;
      if (!go) return;
      held = null;
      changed();
      if (proceed) go();
    },
    isHolding: () => held !== null,
    subscribe(onChange) {
      watchers.add(onChange);
      return () => watchers.delete(onChange);
    },
  };
}

const GuardedHistoryContext = createContext<GuardedHistory | null>(null);

/** The app's router over a guarded history (hash history in the app, memory history in tests). */
export function AppRouter({ history, children }: { history: GuardedHistory; children: ReactNode }) {
  const [state, setState] = useState({ action: history.action, location: history.location });
  useLayoutEffect(() => history.listen((update) => startTransition(() => setState(update))), [history]);
  return (
    <GuardedHistoryContext.Provider value={history}>
      <Router location={state.location} navigationType={state.action} navigator={history}>
        {children}
      </Router>
    </GuardedHistoryContext.Provider>
  );
}

const UNBLOCKED: Blocker = { state: "unblocked", proceed: () => undefined, reset: () => undefined };
const noWatch = () => () => undefined;

/**
 * Holds in-app navigations that `shouldBlock` refuses until `proceed` or `reset`.
 * Under a router without a guarded history (some tests) nothing is held.
 */
export function useLeaveBlocker(shouldBlock: ShouldBlock): Blocker {
  const history = useContext(GuardedHistoryContext);
  const latest = useRef(shouldBlock);
  useLayoutEffect(() => {
    latest.current = shouldBlock;
  });
  useEffect(() => {
    if (!history) return;
    return history.addGuard((args) => latest.current(args));
  }, [history]);
  const holding = useSyncExternalStore(history ? history.subscribe : noWatch, () => !!history?.isHolding());
  if (!history || !holding) return UNBLOCKED;
  return { state: "blocked", proceed: () => history.settle(true), reset: () => history.settle(false) };
}
