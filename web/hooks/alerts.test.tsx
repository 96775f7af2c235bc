import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
const api = vi.hoisted(() => ({
  alertsApi: {
    getAlertTemplates: vi.fn(),
    getAlertTemplate: vi.fn(),
    createAlertTemplate: vi.fn(),
    updateAlertTemplate: vi.fn(),
    deleteAlertTemplate: vi.fn(),
    triggerAlertTemplate: vi.fn(),
  },
  twitchApi: { triggerTestEvent: vi.fn() },
}));
vi.mock("react-hot-toast", () => ({ default: toast }));
vi.mock("../api/endpoints", () => api);

import {
  useAlertTemplate,
  useAlertTemplates,
  useCreateAlertTemplate,
  useDeleteAlertTemplate,
  useTriggerAlertTemplate,
  useTriggerTestEvent,
  useUpdateAlertTemplate,
} from "./alerts";

function setup() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const invalidate = vi.spyOn(client, "invalidateQueries");
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  return { client, invalidate, wrapper };
}

const record = {
  name: "A", eventType: "follow", data: { elements: [], groups: [] }, canvasWidth: 800, canvasHeight: 200,
  duration: 5000, animationIn: "fade", animationOut: "fade", soundVolume: 100,
};

beforeEach(() => {
  vi.clearAllMocks();
  for (const fn of [...Object.values(api.alertsApi), api.twitchApi.triggerTestEvent]) fn.mockResolvedValue({ data: {} });
});

describe("alert template queries", () => {
  it("keys the list by event type and asks the backend with that type", async () => {
    api.alertsApi.getAlertTemplates.mockResolvedValue({ data: { alertTemplates: [{ id: "a1" }] } });
    const { client, wrapper } = setup();
    const { result } = renderHook(() => useAlertTemplates("raid"), { wrapper });
    await waitFor(() => expect(result.current.data).toEqual([{ id: "a1" }]));
    expect(api.alertsApi.getAlertTemplates).toHaveBeenCalledWith("raid");
    expect(client.getQueryData(["alertTemplates", "raid"])).toEqual([{ id: "a1" }]);
  });

  it("does not fetch a single template without an id", () => {
    const { wrapper } = setup();
    renderHook(() => useAlertTemplate(""), { wrapper });
    expect(api.alertsApi.getAlertTemplate).not.toHaveBeenCalled();
  });
});

type Case = {
  name: string;
  use: () => { mutateAsync: (v: never) => Promise<unknown> };
  arg: unknown;
  call: [ReturnType<typeof vi.fn>, unknown[]];
  invalidated: unknown[][];
  ok: string;
  failed: string;
};

const cases: Case[] = [
  {
    name: "create", use: useCreateAlertTemplate, arg: record, call: [api.alertsApi.createAlertTemplate, [record]],
    invalidated: [["alertTemplates"]], ok: "Alert template created successfully!", failed: "Failed to create alert template",
  },
  {
    name: "update", use: useUpdateAlertTemplate, arg: { id: "a1", data: record }, call: [api.alertsApi.updateAlertTemplate, ["a1", record]],
    invalidated: [["alertTemplates"], ["alertTemplate", "a1"]], ok: "Alert template updated successfully!", failed: "Failed to update alert template",
  },
  {
    name: "delete", use: useDeleteAlertTemplate, arg: "a1", call: [api.alertsApi.deleteAlertTemplate, ["a1"]],
    invalidated: [["alertTemplates"]], ok: "Alert template deleted successfully!", failed: "Failed to delete alert template",
  },
  {
    name: "trigger", use: useTriggerAlertTemplate, arg: { id: "a1" }, call: [api.alertsApi.triggerAlertTemplate, ["a1", undefined]],
    invalidated: [], ok: "Alert triggered!", failed: "Failed to trigger alert",
  },
  {
    name: "test event", use: useTriggerTestEvent, arg: "raid", call: [api.twitchApi.triggerTestEvent, ["raid"]],
    invalidated: [], ok: "Twitch test event sent!", failed: "Failed to send test event",
  },
];

describe("alert mutations", () => {
  it.each(cases)("$name: sends, refreshes the cached lists and says so", async (c) => {
    const { invalidate, wrapper } = setup();
    const { result } = renderHook(() => c.use(), { wrapper });
    await act(() => result.current.mutateAsync(c.arg as never));
    expect(c.call[0]).toHaveBeenCalledWith(...c.call[1]);
    expect(invalidate.mock.calls.map(([f]) => (f as { queryKey: unknown[] }).queryKey)).toEqual(c.invalidated);
    expect(toast.success.mock.calls[0][0]).toBe(c.ok);
  });

  it.each(cases)("$name: a failure shows the backend's message, else the fixed text", async (c) => {
    const { invalidate, wrapper } = setup();
    const { result } = renderHook(() => c.use(), { wrapper });
    c.call[0].mockRejectedValueOnce(Object.assign(new Error("HTTP 400"), { response: { status: 400, data: { error: { message: "Nope" } } } }));
    await act(() => result.current.mutateAsync(c.arg as never).catch(() => undefined));
    c.call[0].mockRejectedValueOnce(Object.assign(new Error("Network Error"), { response: undefined }));
    await act(() => result.current.mutateAsync(c.arg as never).catch(() => undefined));
    expect(toast.error.mock.calls).toEqual([["Nope"], [c.failed]]);
    expect(invalidate).not.toHaveBeenCalled();
    expect(toast.success).not.toHaveBeenCalled();
  });
});
