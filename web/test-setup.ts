import { cleanup, configure } from "@testing-library/react";
import { afterEach, beforeAll } from "vitest";
import { loadedAhead, resetSplashFade, splashFirstRender } from "./splash/splashFade";

// Code the app loads right after its first screen (menus, fields, dialogs, toasts)
// is there before a test renders, as it is by the time a user can click.
beforeAll(async () => {
  // Files run in the node environment have no page to render into.
  if (typeof document === "undefined") return;
  splashFirstRender();
  await loadedAhead();
  resetSplashFade();
});

// findBy… and waitFor wait up to 5 s: screens render slowly on a busy two-core machine.
configure({ asyncUtilTimeout: 5000 });

afterEach(() => cleanup());
