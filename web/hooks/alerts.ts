import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import toast from "react-hot-toast";
import { alertsApi, twitchApi } from "../api/endpoints";
import type { OverlayData } from "../editor/overlayTypes";
import { toastFailure } from "./mutationToast";

export type AlertAnimation = "fade" | "slide-left" | "slide-right" | "slide-up" | "slide-down" | "bounce" | "zoom";

export interface AlertTemplate {
  id: string;
  name: string;
  eventType: string;
  data?: OverlayData;
  canvasWidth: number;
  canvasHeight: number;
  duration: number;
  animationIn: AlertAnimation | string;
  animationOut: AlertAnimation | string;
  soundFileId?: string;
  soundVolume: number;
}

/** What the editor sends on save: the template without its id. */
export type AlertTemplateRecord = Omit<AlertTemplate, "id">;

export function useAlertTemplates(eventType?: string) {
  return useQuery({
    queryKey: ["alertTemplates", eventType],
    queryFn: async () => (await alertsApi.getAlertTemplates(eventType)).data.alertTemplates,
  });
}

/** One template, for the editor: gcTime 0, so that every visit loads the stored template afresh. */
export function useAlertTemplate(id: string) {
  return useQuery({
    queryKey: ["alertTemplate", id],
    queryFn: async () => (await alertsApi.getAlertTemplate(id)).data.alertTemplate,
    enabled: id !== "",
    gcTime: 0,
  });
}

/**
 * The one toast of a template save: the editor's own message takes the place of the hook's,
 * so that two toasts never stack over the editor's toolbar.
 */
export const ALERT_SAVE_TOAST = "alert-template-save";

export function useCreateAlertTemplate() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: async (record: AlertTemplateRecord) =>
      (await alertsApi.createAlertTemplate({ ...record })).data,
    onSuccess: () => {
      void qc.invalidateQueries({ queryKey: ["alertTemplates"] });
      toast.success("Alert template created successfully!", { id: ALERT_SAVE_TOAST });
    },
    onError: (e) => toastFailure(e, "Failed to create alert template"),
  });
}

export function useUpdateAlertTemplate() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: ({ id, data }: { id: string; data: AlertTemplateRecord }) => alertsApi.updateAlertTemplate(id, { ...data }),
    onSuccess: (_reply, { id }) => {
      void qc.invalidateQueries({ queryKey: ["alertTemplates"] });
      void qc.invalidateQueries({ queryKey: ["alertTemplate", id] });
      toast.success("Alert template updated successfully!", { id: ALERT_SAVE_TOAST });
    },
    onError: (e) => toastFailure(e, "Failed to update alert template"),
  });
}

export function useDeleteAlertTemplate() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: (id: string) => alertsApi.deleteAlertTemplate(id),
    onSuccess: () => {
      void qc.invalidateQueries({ queryKey: ["alertTemplates"] });
      toast.success("Alert template deleted successfully!");
    },
    onError: (e) => toastFailure(e, "Failed to delete alert template"),
  });
}

export function useTriggerAlertTemplate() {
  return useMutation({
    mutationFn: ({ id, eventData }: { id: string; eventData?: unknown }) => alertsApi.triggerAlertTemplate(id, eventData),
    onSuccess: () => {
      toast.success("Alert triggered!");
    },
    onError: (e) => toastFailure(e, "Failed to trigger alert"),
  });
}

export function useTriggerTestEvent() {
  return useMutation({
    mutationFn: (eventType: string) => twitchApi.triggerTestEvent(eventType),
    onSuccess: () => {
      toast.success("Twitch test event sent!");
    },
    onError: (e) => toastFailure(e, "Failed to send test event"),
  });
}
