import { useEffect, useEffectEvent, type RefObject } from "react";

/** While the add menu is open, a press anywhere outside its holder closes it. */
export function useAddMenuDismiss(open: boolean, holderRef: RefObject<HTMLElement | null>, close: () => void) {
  const onOutside = useEffectEvent(close);
  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      const holder = holderRef.current;
      if (holder && e.target instanceof Node && holder.contains(e.target)) return;
      onOutside();
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open, holderRef]);
}
