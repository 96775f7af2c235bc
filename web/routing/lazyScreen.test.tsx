import { act, render, screen, waitFor } from "@testing-library/react";
import { StrictMode, type ComponentType } from "react";
import { HashRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The routes of the test: set per test, so each one gets a fresh lazy screen.
const routes = vi.hoisted(() => ({ Current: (() => null) as ComponentType }));
vi.mock("../AppRoutes", () => ({ AppRoutes: () => <routes.Current /> }));

import { App } from "../App";
import { resetSplashFade } from "../splash/splashFade";
import { lazyScreen } from "./lazyScreen";

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

const splash = () => document.getElementById("native-splash");
const Loaded = () => <p>loaded screen</p>;

async function start() {
  render(
    <StrictMode>
      <HashRouter>
        <App />
      </HashRouter>
    </StrictMode>,
  );
  await act(async () => undefined);
}

let consoleError: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  resetSplashFade();
  const cover = document.createElement("div");
  cover.id = "native-splash";
  document.body.append(cover);
  // Outside the desktop App's token and update calls reject and log.
  consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  splash()?.remove();
  vi.restoreAllMocks();
});

describe("screens loaded on demand and the waiting screen", () => {
  it("a start screen in the main bundle: the waiting screen fades after the first render", async () => {
    routes.Current = () => <p>login screen</p>;
    await start();
    expect(screen.getByText("login screen")).toBeTruthy();
    expect(splash()?.style.opacity).toBe("0");
    await waitFor(() => expect(splash()).toBeNull());
  });

  it("a screen still loading keeps the waiting screen until it is drawn", async () => {
    const code = deferred<{ Screen: ComponentType }>();
    const Screen = lazyScreen(() => code.promise, "Screen");
    routes.Current = Screen;
    await start();
    expect(screen.getByRole("status")).toBeTruthy();
    expect(splash()?.style.opacity).toBe("");

    await act(async () => code.resolve({ Screen: Loaded }));
    expect(screen.getByText("loaded screen")).toBeTruthy();
    expect(screen.queryByRole("status")).toBeNull();
    expect(splash()?.style.opacity).toBe("0");
  });

  it("a screen whose code cannot be loaded says so, offers a reload and lets the waiting screen go", async () => {
    const code = deferred<{ Screen: ComponentType }>();
    routes.Current = lazyScreen(() => code.promise, "Screen");
    await start();
    await act(async () => code.reject(new TypeError("Failed to fetch dynamically imported module")));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("screenLoadFailed");
    expect(alert.querySelector("button")?.textContent).toBe("reload");
    expect(splash()?.style.opacity).toBe("0");
    expect(consoleError).toHaveBeenCalledWith("[DEBUG] screen failed:", expect.any(TypeError), expect.anything());
  });

  it("loads a screen's code once, however often it is opened", async () => {
    const load = vi.fn(async () => ({ Screen: Loaded }));
    const Screen = lazyScreen(load, "Screen");
    routes.Current = Screen;
    await start();
    await screen.findByText("loaded screen");
    routes.Current = () => <p>elsewhere</p>;
    render(<Screen />);
    await screen.findAllByText("loaded screen");
    expect(load).toHaveBeenCalledTimes(1);
  });
});
