import { genreParts } from "./library";

/** An asset's genres as small tags: the first three, then "+n" for the others. */
export function GenreChips({ genre }: { genre?: string | null }) {
  const parts = genreParts(genre);
  if (parts.length === 0) return null;
  return (
    <div data-testid="genre-chips" className="flex min-w-0 flex-wrap items-center gap-1">
      {parts.slice(0, 3).map((g, i) => (
        <span key={i} className="rounded border border-primary/30 bg-primary/10 px-1.5 py-px text-[10px] text-primary">
          {g}
        </span>
      ))}
      {parts.length > 3 && <span className="text-[10px] text-muted-foreground">+{parts.length - 3}</span>}
    </div>
  );
}
