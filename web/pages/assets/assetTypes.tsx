import { FileText, Image, Music, Video, type LucideIcon } from "lucide-react";

export interface TypeStyle {
  icon: LucideIcon;
  /** Text colour of the icon and label. */
  colour: string;
  /** Background of the type tile. */
  tile: string;
  labelKey: string;
}

const STYLES: Record<string, TypeStyle> = {
  IMAGE: { icon: Image, colour: "text-cyan", tile: "bg-cyan/10", labelKey: "assetImage" },
  VIDEO: { icon: Video, colour: "text-primary", tile: "bg-primary/10", labelKey: "assetVideo" },
  AUDIO: { icon: Music, colour: "text-lime", tile: "bg-lime/10", labelKey: "assetAudio" },
  FONT: { icon: FileText, colour: "text-violet", tile: "bg-violet/10", labelKey: "assetFont" },
};

/** How a type is shown; other types get the muted look and a key made of their name. */
export function typeStyle(type: string): TypeStyle {
  return (
    STYLES[type] ?? {
      icon: FileText,
      colour: "text-muted-foreground",
      tile: "bg-muted",
      labelKey: `asset${type.charAt(0).toUpperCase()}${type.slice(1).toLowerCase()}`,
    }
  );
}

/** The picture an asset is shown with: an image itself, an audio file's cover, else none. */
export function thumbnailId(asset: { id: string; type: string; coverAssetId?: string }): string | undefined {
  if (asset.type === "IMAGE") return asset.id;
  if (asset.type === "AUDIO") return asset.coverAssetId || undefined;
  return undefined;
}
