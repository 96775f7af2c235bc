import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ fetch: vi.fn() }));
vi.mock("../desktop/http", () => bridge);

import { i18n, initI18n } from "../i18n";
import { ConnectionWatchdog } from "./ConnectionWatchdog";

let healthy = true;
const answer = () => Promise.resolve(new Response(null, { status: healthy ? 200 : 503 }));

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
  bridge.fetch.mockReset().mockImplementation(answer);
});
afterEach(() => vi.useRealTimers());

const cover = () => screen.queryByTestId("connection-cover");
const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

describe("ConnectionWatchdog", () => {
  it("checks at mount and every 10 s while healthy, showing nothing", async () => {
    render(<ConnectionWatchdog />);
    await flush();
    expect(bridge.fetch).toHaveBeenCalledTimes(1);
    expect(bridge.fetch.mock.calls[0][0]).toMatch(/\/health$/);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(bridge.fetch).toHaveBeenCalledTimes(4);
    expect(cover()).toBeNull();
  });

  it("a loss shows the cover and checks again at once; recovery clears it and confirms at once", async () => {
    render(<ConnectionWatchdog />);
    await flush();
    healthy = false;
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(cover()).not.toBeNull();
    expect(bridge.fetch).toHaveBeenCalledTimes(3); // mount, 10 s, the immediate re-check
    await act(() => vi.advanceTimersByTimeAsync(9_999));
    expect(bridge.fetch).toHaveBeenCalledTimes(3);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(bridge.fetch).toHaveBeenCalledTimes(4);

    healthy = true;
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(cover()).toBeNull();
    expect(bridge.fetch).toHaveBeenCalledTimes(6);
  });

  it("a rejected request counts as a loss", async () => {
    bridge.fetch.mockRejectedValue(new Error("scope"));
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
    expect(line().textContent).toBe(`${quotes[0]}.`);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(line().textContent).toBe(`${quotes[0]}...`);
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(line().textContent).toBe(`${quotes[0]}.`);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(screen.getByText((_, el) => el?.tagName === "P" && el.textContent!.startsWith(quotes[1]))).toBeTruthy();
    expect(screen.getByText(i18n.t("boot:connectionLost"))).toBeTruthy();
  });
});
