import type { ComponentProps } from "react";
import { inputClasses } from "./input";
import { mergeClasses } from "./mergeClasses";

export function Textarea({ className, ...props }: ComponentProps<"textarea">) {
  return (
    <textarea
      data-slot="textarea"
      className={mergeClasses(inputClasses, "field-sizing-content h-auto min-h-16 py-2", className)}
      {...props}
    />
  );
}
