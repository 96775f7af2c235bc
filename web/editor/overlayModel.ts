import type { ElementGroup, ElementType, OverlayData, OverlayElement } from "./overlayTypes";

export const fontOptions: ReadonlyArray<{ label: string; value: string }> = [
  { label: "Inter (Default)", value: "Inter, Arial, sans-serif" },
  { label: "Arial", value: "Arial, sans-serif" },
  { label: "Helvetica", value: "Helvetica, Arial, sans-serif" },
  { label: "Georgia", value: "Georgia, serif" },
  { label: "Times New Roman", value: "'Times New Roman', Times, serif" },
  { label: "Courier New", value: "'Courier New', monospace" },
  { label: "Verdana", value: "Verdana, sans-serif" },
  { label: "Impact", value: "Impact, sans-serif" },
  { label: "Comic Sans MS", value: "'Comic Sans MS', cursive" },
  { label: "Roboto", value: "Roboto, Arial, sans-serif" },
  { label: "Open Sans", value: "'Open Sans', Arial, sans-serif" },
  { label: "Oswald", value: "Oswald, sans-serif" },
];

export const DEFAULT_FONT_FAMILY = "Inter, Arial, sans-serif";

export const defaultTextStyle =
  "font-weight: bold; color: white; text-shadow: 2px 2px 4px rgba(0,0,0,0.8); word-wrap: break-word; white-space: normal; overflow: hidden; padding: 8px; box-sizing: border-box; display: flex; align-items: center; justify-content: center; text-align: center;";

export const ALERT_ZONE_STYLE = "display: flex; align-items: center; justify-content: center; font-weight: bold;";

/** Public placeholder page for a new browser source. */
export const BROWSER_PLACEHOLDER_URL = "https://example.com/";

export interface FactoryDeps {
  now?: () => number;
  random?: () => number;
}

const TYPE_DEFAULTS: Record<ElementType, Partial<OverlayElement>> = {
  text: {
    width: 300,
    height: 120,
    content: "New Text Element",
    fontFamily: DEFAULT_FONT_FAMILY,
    fontSize: 24,
    style: defaultTextStyle,
    useGradient: false,
  },
  image: { width: 150, height: 150, src: "", lockRatio: true, style: "", content: "", useGradient: false },
  shape: {
    width: 150,
    height: 150,
    backgroundColor: "#ff6b6b",
    useGradient: true,
    gradientStart: "#ff6b6b",
    gradientEnd: "#4ecdc4",
    gradientAngle: 45,
    borderRadius: 8,
    style: "",
    content: "",
  },
  browser: {
    width: 400,
    height: 300,
    browserUrl: BROWSER_PLACEHOLDER_URL,
    backgroundColor: "#000",
    borderRadius: 4,
    borderWidth: 1,
    borderColor: "#444",
    style: "",
    content: "",
    useGradient: false,
  },
  alert: {
    width: 320,
    height: 120,
    alertTemplateId: "",
    style: ALERT_ZONE_STYLE,
    backgroundColor: "rgba(239, 68, 68, 0.1)",
    color: "#ef4444",
    borderRadius: 4,
    borderWidth: 2,
    borderColor: "#ef4444",
    content: "",
    useGradient: false,
  },
};

/** Five base-36 characters of a random fraction, as element and copy ids use them. */
export function randomIdPart(random: () => number = Math.random): string {
  return random().toString(36).substring(2, 7);
}

/** A new element of `type` for a document that already holds `count` elements. */
export function createOverlayElement(type: ElementType, count: number, deps: FactoryDeps = {}): OverlayElement {
  const now = deps.now ?? Date.now;
  const random = deps.random ?? Math.random;
  const step = 50 + 20 * count;
  return {
    id: `element-${now()}-${randomIdPart(random)}`,
    type,
    name: `${type.charAt(0).toUpperCase()}${type.slice(1)} ${count + 1}`,
    x: step,
    y: step,
    width: 0,
    height: 0,
    zIndex: count,
    rotation: 0,
    opacity: 100,
    ...TYPE_DEFAULTS[type],
  };
}

/** Reads a style text into inline style properties with camelCase names. */
export function parseStyleText(text: string | undefined | null): Record<string, string> {
  const out: Record<string, string> = {};
  // Stored documents come from outside; a style that is not text would throw here.
  if (typeof text !== "string" || !text) return out;
  for (const piece of text.split(";")) {
    const colon = piece.indexOf(":");
    if (colon < 0) continue;
    const name = piece.slice(0, colon).trim();
    const value = piece.slice(colon + 1).trim();
    if (!name || !value) continue;
    out[name.replace(/-([a-z])/g, (_, c: string) => c.toUpperCase())] = value;
  }
  return out;
}

const round2 = (v: number) => Math.round(v * 100) / 100;

/** A text-shadow of 16 offsets that draws an outline of `width` px around text. */
export function textStrokeShadow(width: number | undefined | null, color: string): string {
  if (!width || width <= 0) return "";
  const parts: string[] = [];
  for (let i = 0; i < 16; i++) {
    const angle = (i / 16) * 2 * Math.PI;
    // String() prints -0 as "0", so no "-0px" appears.
    const dx = round2(Math.cos(angle) * width);
    const dy = round2(Math.sin(angle) * width);
    parts.push(`${String(dx)}px ${String(dy)}px 0 ${color}`);
  }
  return parts.join(", ");
}

/** Elements in drawing order: ascending zIndex (absent is 0), ties keep list order. */
export function sortByZIndex<T extends { zIndex?: number }>(elements: readonly T[]): T[] {
  return elements
    .map((el, index) => ({ el, index }))
    .sort((a, b) => (a.el.zIndex ?? 0) - (b.el.zIndex ?? 0) || a.index - b.index)
    .map((e) => e.el);
}

/** The element's group, when its groupId names one the document still holds. */
export function groupOf(el: OverlayElement, groups: readonly ElementGroup[]): ElementGroup | undefined {
  return el.groupId ? groups.find((g) => g.id === el.groupId) : undefined;
}

export function isElementVisible(el: OverlayElement, groups: readonly ElementGroup[]): boolean {
  if (el.hidden === true) return false;
  return groupOf(el, groups)?.hidden !== true;
}

export function isLockedGroupMember(el: OverlayElement, groups: readonly ElementGroup[]): boolean {
  return groupOf(el, groups)?.locked === true;
}

/** A document as loaded: missing lists become empty, text without style gets the default style. */
export function readOverlayData(data: Partial<OverlayData> | null | undefined): OverlayData {
  const elements = Array.isArray(data?.elements) ? data.elements : [];
  const groups = Array.isArray(data?.groups) ? data.groups : [];
  return {
    elements: elements.map((el) => (el.type === "text" && !el.style ? { ...el, style: defaultTextStyle } : el)),
    groups,
  };
}
