import type { AlertTemplate, AlertTemplateRecord } from "../../hooks/alerts";
import type { ElementGroup, OverlayElement } from "../overlayTypes";

export const ALERT_ANIMATIONS = ["fade", "slide-left", "slide-right", "slide-up", "slide-down", "bounce", "zoom"] as const;

export const MIN_CANVAS_WIDTH = 100;
export const MIN_CANVAS_HEIGHT = 50;
export const MIN_DURATION = 1000;

/** The template's own fields, outside the layout and its history. */
export interface AlertFields {
  name: string;
  eventType: string;
  canvasWidth: number;
  canvasHeight: number;
  duration: number;
  animationIn: string;
  animationOut: string;
  soundFileId?: string;
  soundVolume: number;
}

export function defaultAlertFields(name: string): AlertFields {
  return {
    name,
    eventType: "follow",
    canvasWidth: 800,
    canvasHeight: 200,
    duration: 5000,
    animationIn: "fade",
    animationOut: "fade",
    soundFileId: undefined,
    soundVolume: 100,
  };
}

/** The fields of a fetched template; a missing sound id means no sound. */
export function fieldsOf(t: AlertTemplate): AlertFields {
  return {
    name: t.name,
    eventType: t.eventType,
    canvasWidth: t.canvasWidth,
    canvasHeight: t.canvasHeight,
    duration: t.duration,
    animationIn: t.animationIn,
    animationOut: t.animationOut,
    soundFileId: t.soundFileId || undefined,
    soundVolume: t.soundVolume,
  };
}

/** What Save sends: the name as typed, no sound key without a sound. */
export function alertRecord(fields: AlertFields, elements: OverlayElement[], groups: ElementGroup[]): AlertTemplateRecord {
  const { soundFileId, ...rest } = fields;
  return {
    name: rest.name,
    eventType: rest.eventType,
    data: { elements, groups },
    canvasWidth: rest.canvasWidth,
    canvasHeight: rest.canvasHeight,
    duration: rest.duration,
    animationIn: rest.animationIn,
    animationOut: rest.animationOut,
    ...(soundFileId ? { soundFileId } : {}),
    soundVolume: rest.soundVolume,
  };
}

let idCounter = 0;

/** "el-" + the time in milliseconds + "-" + a counter of this module. */
export function newAlertElementId(now: () => number = Date.now): string {
  idCounter += 1;
  return `el-${now()}-${idCounter}`;
}

/** A new element for an alert layout that holds `count` elements, at (x, y). */
export function newAlertElement(type: string, x: number, y: number, count: number, id = newAlertElementId()): OverlayElement {
  const base = { id, type, x, y, zIndex: count };
  switch (type) {
    case "text":
      return { ...base, name: "Text", width: 200, height: 60, content: "{username} followed!", fontSize: 24, color: "#ffffff" };
    case "image":
      return { ...base, name: "Image", width: 100, height: 100 };
    case "shape":
      return { ...base, name: "Shape", width: 100, height: 100, backgroundColor: "#ff6b6b" };
    default:
      return { ...base, name: "Shape", width: 100, height: 100 };
  }
}
