/** The overlay document shared by overlays, templates, alert templates and group assets. */

export type ElementType = "text" | "image" | "shape" | "browser" | "alert";

export interface OverlayElement {
  id: string;
  type: ElementType | string;
  name: string;
  x: number;
  y: number;
  width: number;
  height: number;
  zIndex?: number;
  rotation?: number;
  opacity?: number;
  style?: string;
  hidden?: boolean;
  groupId?: string;
  padding?: number;
  content?: string;
  fontFamily?: string;
  fontSize?: number;
  color?: string;
  textStrokeWidth?: number;
  textStrokeColor?: string;
  src?: string;
  objectFit?: "contain" | "fill" | string;
  lockRatio?: boolean;
  naturalWidth?: number;
  naturalHeight?: number;
  cropTop?: number;
  cropBottom?: number;
  cropLeft?: number;
  cropRight?: number;
  backgroundColor?: string;
  useGradient?: boolean;
  gradientStart?: string;
  gradientEnd?: string;
  gradientAngle?: number;
  borderRadius?: number;
  borderRadiusTL?: number;
  borderRadiusTR?: number;
  borderRadiusBR?: number;
  borderRadiusBL?: number;
  borderWidth?: number;
  borderColor?: string;
  shadowColor?: string;
  shadowBlur?: number;
  shadowSpread?: number;
  shadowOffsetX?: number;
  shadowOffsetY?: number;
  browserUrl?: string;
  alertTemplateId?: string;
  // Read only by the preview; written by other producers of documents.
  imageFileId?: string;
  imageUrl?: string;
  url?: string;
  fillColor?: string;
  strokeWidth?: number;
  strokeColor?: string;
  text?: string;
  textAlign?: string;
  fontWeight?: string | number;
}

export interface ElementGroup {
  id: string;
  name: string;
  locked?: boolean;
  hidden?: boolean;
  rotation?: number;
  scale?: number;
}

export interface OverlayData {
  elements: OverlayElement[];
  groups: ElementGroup[];
}

export const CANVAS_WIDTH = 1920;
export const CANVAS_HEIGHT = 1080;
