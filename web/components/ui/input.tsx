import { Input as BaseInput } from "@base-ui/react/input";
import { mergeClasses } from "./mergeClasses";

export const inputClasses =
  "h-8 w-full min-w-0 rounded-lg border border-input bg-transparent px-2.5 py-1 text-base transition-colors outline-none placeholder:text-muted-foreground focus-visible:border-ring focus-visible:ring-3 focus-visible:ring-ring/50 disabled:pointer-events-none disabled:cursor-not-allowed disabled:bg-input/50 disabled:opacity-50 aria-invalid:border-destructive aria-invalid:ring-3 aria-invalid:ring-destructive/20 md:text-sm dark:bg-input/30 dark:disabled:bg-input/80";

export function Input({ className, type, ...props }: BaseInput.Props) {
  return <BaseInput type={type} data-slot="input" className={mergeClasses(inputClasses, className)} {...props} />;
}
