import { ListMusic } from "lucide-react";
import { mergeClasses } from "../components/ui/mergeClasses";
import { useAssetFileUrl } from "./assetProxy";

/** An asset's cover image, or a lime tile with the list-music icon when it has none. */
export function CoverTile({
  coverAssetId,
  alt = "",
  className,
  iconClassName = "size-4",
}: {
  coverAssetId?: string;
  alt?: string;
  className?: string;
  iconClassName?: string;
}) {
  const url = useAssetFileUrl(coverAssetId);
  return url ? (
    <img src={url} alt={alt} loading="lazy" className={mergeClasses("shrink-0 rounded object-cover", className)} />
  ) : (
    <div className={mergeClasses("flex shrink-0 items-center justify-center rounded bg-lime/5", className)}>
      <ListMusic className={mergeClasses("text-lime/40", iconClassName)} />
    </div>
  );
}
