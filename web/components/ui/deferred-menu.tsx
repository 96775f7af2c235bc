import type { Menu } from "@base-ui/react/menu";
import { cloneElement, createContext, useContext, useState, type ComponentProps, type MouseEvent, type ReactElement } from "react";
import { deferredModule } from "../../routing/deferredModule";
import { afterFirstScreen } from "../../splash/splashFade";

// The menus of `dropdown-menu` for the frame, with the same props. The first screen
// is drawn with their triggers only, as the real ones draw them closed; the menu code
// arrives right after it. A menu clicked before that opens once its code is there.

const menus = deferredModule(() => import("./dropdown-menu"));
afterFirstScreen(menus.load);

const AskOpen = createContext<(() => void) | undefined>(undefined);

export function DropdownMenu(props: Menu.Root.Props) {
  const loaded = menus.useLoaded();
  const [asked, setAsked] = useState(false);
  if (loaded) return <loaded.DropdownMenu {...props} defaultOpen={props.defaultOpen || asked} />;
  const ask = () => {
    setAsked(true);
    void menus.load();
  };
  const { children } = props;
  return <AskOpen.Provider value={ask}>{typeof children === "function" ? children({ payload: undefined }) : children}</AskOpen.Provider>;
}

/** The trigger props the frame uses: a button's own, and the element it is drawn as. */
type TriggerProps = ComponentProps<"button"> & { render?: ReactElement<Record<string, unknown>> };

export function DropdownMenuTrigger(props: TriggerProps) {
  const loaded = menus.useLoaded();
  const ask = useContext(AskOpen);
  if (loaded) return <loaded.DropdownMenuTrigger {...props} />;
  const { render, className, onClick, ...rest } = props;
  const own = render?.props ?? {};
  const merged = {
    ...own,
    ...rest,
    "data-slot": "dropdown-menu-trigger",
    "aria-haspopup": "menu" as const,
    "aria-expanded": false,
    className: [own.className, className].filter(Boolean).join(" ") || undefined,
    onClick: (event: MouseEvent<HTMLButtonElement>) => {
      (own.onClick as ((e: MouseEvent<HTMLButtonElement>) => void) | undefined)?.(event);
      onClick?.(event);
      ask?.();
    },
  };
  return render ? cloneElement(render, merged) : <button type="button" {...merged} />;
}

type Loaded = typeof import("./dropdown-menu");

export function DropdownMenuContent(props: Parameters<Loaded["DropdownMenuContent"]>[0]) {
  const loaded = menus.useLoaded();
  return loaded ? <loaded.DropdownMenuContent {...props} /> : null;
}

export function DropdownMenuItem(props: Parameters<Loaded["DropdownMenuItem"]>[0]) {
  const loaded = menus.useLoaded();
  return loaded ? <loaded.DropdownMenuItem {...props} /> : null;
}
