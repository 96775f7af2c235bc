import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";

const bridge = vi.hoisted(() => ({ fetchStatus: vi.fn() }));
vi.mock("../desktop/http", () => bridge);

import { i18n, initI18n } from "../i18n";
import { ConnectionWatchdog, quoteWithDots } from "./ConnectionWatchdog";

let healthy = true;
const answer = () => Promise.resolve(healthy ? 200 : 503);

beforeAll(async () => {
  vi.spyOn(window, "fetch").mockResolvedValue(new Response("", { status: 404 }));
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  localStorage.setItem("i18nextLng", "de");
  await initI18n();
});

beforeEach(() => {
  vi.useFakeTimers();
  healthy = true;
  bridge.fetchStatus.mockReset().mockImplementation(answer);
});
afterEach(() => vi.useRealTimers());

const cover = () => screen.queryByTestId("connection-cover");
const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

describe("quoteWithDots", () => {
  it.each([
    ["Arming alerts...", ".", "Arming alerts."],
    ["Arming alerts...", "...", "Arming alerts..."],
    ["Emotes…", "..", "Emotes.."],
    ["Frames werden gedroppt... nein, Spaß!", "..", "Frames werden gedroppt... nein, Spaß!"],
  ])("%j with %j reads %j", (quote, dots, shown) => {
    expect(quoteWithDots(quote, dots)).toBe(shown);
  });
});

describe("ConnectionWatchdog", () => {
  it("checks at mount and every 10 s while healthy, showing nothing", async () => {
    render(<ConnectionWatchdog />);
    await flush();
    expect(bridge.fetchStatus).toHaveBeenCalledTimes(1);
    expect(bridge.fetchStatus.mock.calls[0][0]).toMatch(/\/health$/);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(bridge.fetchStatus).toHaveBeenCalledTimes(4);
    expect(cover()).toBeNull();
  });

  it.each([
    [200, false],
    [204, false],
    [299, false],
    [301, true],
    [404, true],
    [503, true],
  ])("a %i answer: cover %s", async (status, covered) => {
    bridge.fetchStatus.mockResolvedValue(status);
    render(<ConnectionWatchdog />);
    await flush();
    expect(cover() !== null).toBe(covered);
  });

  it("a loss shows the cover and checks again at once; recovery clears it and confirms at once", async () => {
    render(<ConnectionWatchdog />);
    await flush();
    healthy = false;
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(cover()).not.toBeNull();
    expect(bridge.fetchStatus).toHaveBeenCalledTimes(3); // mount, 10 s, the immediate re-check
    await act(() => vi.advanceTimersByTimeAsync(9_999));
    expect(bridge.fetchStatus).toHaveBeenCalledTimes(3);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(bridge.fetchStatus).toHaveBeenCalledTimes(4);

    healthy = true;
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(cover()).toBeNull();
    expect(bridge.fetchStatus).toHaveBeenCalledTimes(6);
  });

  it("a hidden window raises no cover; showing it checks at once", async () => {
    let state: DocumentVisibilityState = "hidden";
    const visibility = vi.spyOn(document, "visibilityState", "get").mockImplementation(() => state);
    onTestFinished(() => visibility.mockRestore());
    healthy = false;
    render(<ConnectionWatchdog />);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(bridge.fetchStatus).toHaveBeenCalledTimes(4);
    expect(cover()).toBeNull();

    // The backend came back and the window is shown: no stale cover, no 10 s wait.
    healthy = true;
    state = "visible";
    await act(async () => {
      document.dispatchEvent(new Event("visibilitychange"));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(bridge.fetchStatus).toHaveBeenCalledTimes(5);
    expect(cover()).toBeNull();

    // Shown while the backend is still away: the cover comes with that first check.
    state = "hidden";
    document.dispatchEvent(new Event("visibilitychange"));
    healthy = false;
    state = "visible";
    await act(async () => {
      document.dispatchEvent(new Event("visibilitychange"));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(cover()).not.toBeNull();
  });

  it("a rejected request counts as a loss", async () => {
    bridge.fetchStatus.mockRejectedValue(new Error("scope"));
    render(<ConnectionWatchdog />);
    await flush();
    expect(cover()).not.toBeNull();
  });

  it("rotates quotes every 2.5 s and grows the dots every 0.5 s", async () => {
    healthy = false;
    render(<ConnectionWatchdog />);
    await flush();
    const quotes = i18n.t("boot:loadingQuotes", { returnObjects: true }) as string[];
    const line = () => screen.getByText((_, el) => el?.tagName === "P" && el.textContent!.startsWith(quotes[0].slice(0, 5)));
    const bare = quotes[0].replace(/\.\.\.$/, "");
    expect(bare).not.toBe(quotes[0]);
    expect(line().textContent).toBe(`${bare}.`);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(line().textContent).toBe(`${bare}...`);
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(line().textContent).toBe(`${bare}.`);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(screen.getByText((_, el) => el?.tagName === "P" && el.textContent!.startsWith(quotes[1]))).toBeTruthy();
    expect(screen.getByText(i18n.t("boot:connectionLost"))).toBeTruthy();
  });
});
