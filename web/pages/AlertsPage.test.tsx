import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
const api = vi.hoisted(() => ({
  alertsApi: {
    getAlertTemplates: vi.fn(),
    deleteAlertTemplate: vi.fn(),
    triggerAlertTemplate: vi.fn(),
    getAlertLiveUrl: (id: string) => `https://backend.test/api/alerts/${id}/live`,
  },
  twitchApi: { triggerTestEvent: vi.fn() },
}));
const confirmDialog = vi.hoisted(() => vi.fn());
vi.mock("react-hot-toast", () => ({ default: toast }));
vi.mock("../api/endpoints", () => api);
vi.mock("../components/ui/confirm-dialog", () => ({ confirmDialog }));

import type { AlertTemplate } from "../hooks/alerts";
import { AlertsPage } from "./AlertsPage";
import { eventBadgeClass, filterAlerts } from "./alerts/alertEvents";

const alert = (id: string, eventType: string, extra: Partial<AlertTemplate> = {}): AlertTemplate => ({
  id, name: `Alert ${id}`, eventType, canvasWidth: 800, canvasHeight: 200, duration: 5000,
  animationIn: "fade", animationOut: "zoom", soundVolume: 100, ...extra,
});
const list = [alert("a1", "follow"), alert("a2", "message", { soundFileId: "s1", soundVolume: 0 }), alert("a3", "raid")];

const writeText = vi.fn();

function show() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter>
        <AlertsPage />
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const card = async (name: string) => (await screen.findByText(name)).closest<HTMLElement>('[data-testid="alert-card"]')!;
const shownNames = () => screen.queryAllByTestId("alert-card").map((c) => within(c).getByRole("heading").textContent);

beforeEach(() => {
  vi.clearAllMocks();
  api.alertsApi.getAlertTemplates.mockResolvedValue({ data: { alertTemplates: list } });
  api.alertsApi.triggerAlertTemplate.mockResolvedValue({ data: {} });
  api.alertsApi.deleteAlertTemplate.mockResolvedValue({ data: {} });
  writeText.mockResolvedValue(undefined);
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
});
afterEach(() => vi.useRealTimers());

describe("alert events", () => {
  it.each<[string, string[]]>([
    ["all", ["a1", "a2", "a3"]],
    ["raid", ["a3"]],
    ["host", []],
  ])("filter %s keeps %j", (filter, ids) => {
    expect(filterAlerts(list, filter).map((a) => a.id)).toEqual(ids);
  });

  it("an unknown event type gets the gray badge", () => {
    expect(eventBadgeClass("hype-train")).toBe(eventBadgeClass("message"));
    expect(eventBadgeClass("follow")).not.toBe(eventBadgeClass("message"));
  });
});

describe("AlertsPage", () => {
  it("filters by chip; no chip selects a message alert; an empty match shows the empty box", async () => {
    show();
    await card("Alert a2");
    expect(screen.queryByTestId("alert-filter-message")).toBeNull();
    expect(shownNames()).toEqual(["Alert a1", "Alert a2", "Alert a3"]);
    fireEvent.click(screen.getByTestId("alert-filter-raid"));
    expect(shownNames()).toEqual(["Alert a3"]);
    fireEvent.click(screen.getByTestId("alert-filter-gift"));
    expect(shownNames()).toEqual([]);
    expect(screen.getByText("noAlertTemplates")).toBeTruthy();
  });

  it("shows the sound line only for a template with a sound, whatever the volume", async () => {
    show();
    expect(within(await card("Alert a2")).queryByText("soundEnabled")).toBeTruthy();
    expect(within(await card("Alert a1")).queryByText("soundEnabled")).toBeNull();
  });

  it("disables all five test buttons while one test event is sent; card triggers stay usable", async () => {
    let finish: (v: unknown) => void = () => {};
    api.twitchApi.triggerTestEvent.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    show();
    await card("Alert a1");
    const buttons = ["follow", "subscription", "cheer", "raid", "gift"].map((type) => screen.getByTestId(`test-event-${type}`));
    fireEvent.click(buttons[2]);
    await waitFor(() => expect(buttons.every((b) => (b as HTMLButtonElement).disabled)).toBe(true));
    expect(api.twitchApi.triggerTestEvent).toHaveBeenCalledWith("cheer");
    expect(screen.getAllByTestId("alert-trigger").some((b) => (b as HTMLButtonElement).disabled)).toBe(false);
    await act(async () => finish({ data: {} }));
    await waitFor(() => expect(buttons.some((b) => (b as HTMLButtonElement).disabled)).toBe(false));
    expect(toast.success).toHaveBeenCalledWith("Twitch test event sent!");
  });

  it("a card's test trigger sends no event data", async () => {
    show();
    fireEvent.click(within(await card("Alert a3")).getByTestId("alert-trigger"));
    await waitFor(() => expect(api.alertsApi.triggerAlertTemplate).toHaveBeenCalledWith("a3", undefined));
  });

  it("two quick copies move the mark; the first copy's timer removes it two seconds after the first", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    show();
    const first = within(await card("Alert a1")).getByTestId("alert-copy");
    const second = within(await card("Alert a3")).getByTestId("alert-copy");
    await act(async () => fireEvent.click(first));
    expect(writeText).toHaveBeenLastCalledWith("https://backend.test/api/alerts/a1/live");
    expect(first.dataset.copied).toBe("true");
    await act(async () => vi.advanceTimersByTime(1000));
    await act(async () => fireEvent.click(second));
    expect([first.dataset.copied, second.dataset.copied]).toEqual(["false", "true"]);
    await act(async () => vi.advanceTimersByTime(1000));
    expect(second.dataset.copied).toBe("false");
  });

  it("a failed clipboard write shows an error and no mark", async () => {
    writeText.mockRejectedValue(new Error("denied"));
    show();
    const button = within(await card("Alert a1")).getByTestId("alert-copy");
    await act(async () => fireEvent.click(button));
    expect(toast.error).toHaveBeenCalledWith("copyFailed");
    expect(button.dataset.copied).toBe("false");
  });

  it.each([
    [false, 0],
    [true, 1],
  ])("delete asks first (consent %s sends %s requests)", async (consent, calls) => {
    confirmDialog.mockResolvedValue(consent);
    show();
    fireEvent.click(within(await card("Alert a1")).getByTestId("alert-delete"));
    expect(confirmDialog).toHaveBeenCalledWith({ message: "deleteConfirm", destructive: true });
    await waitFor(() => expect(api.alertsApi.deleteAlertTemplate).toHaveBeenCalledTimes(calls));
  });
});
