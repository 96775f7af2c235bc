import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

export interface FilterOption {
  value: string;
  label: string;
}

export interface HeaderControls {
  showSearch?: boolean;
  searchPlaceholder?: string;
  showFilter?: boolean;
  filterOptions?: FilterOption[];
}

export interface HeaderContextValue {
  config: HeaderControls | null;
  searchTerm: string;
  filter: string;
  setSearchTerm: (value: string) => void;
  setFilter: (value: string) => void;
  registerControls: (controls: HeaderControls | null) => void;
}

const HeaderContext = createContext<HeaderContextValue | null>(null);

export function HeaderProvider({ children }: { children: ReactNode }) {
  const [config, setConfig] = useState<HeaderControls | null>(null);
  const [searchTerm, setSearchTerm] = useState("");
  const [filter, setFilter] = useState("");

  const registerControls = useCallback((controls: HeaderControls | null) => {
    setConfig(controls);
    const options = controls?.filterOptions ?? [];
    if (controls?.showFilter && options.length > 0) {
      setFilter((current) => current || options[0].value);
    }
    if (!controls?.showSearch) setSearchTerm("");
    if (!controls?.showFilter) setFilter("");
  }, []);

  const value = useMemo(
    () => ({ config, searchTerm, filter, setSearchTerm, setFilter, registerControls }),
    [config, searchTerm, filter, registerControls],
  );
  return <HeaderContext.Provider value={value}>{children}</HeaderContext.Provider>;
}

export function useHeaderContext(): HeaderContextValue {
  const context = useContext(HeaderContext);
  if (!context) throw new Error("useHeaderContext must be used within a HeaderProvider");
  return context;
}

/** A screen's request for header controls: registered as first given on mount, removed on unmount. */
export function useHeaderControls(controls: HeaderControls) {
  const { registerControls, searchTerm, filter, setSearchTerm, setFilter } = useHeaderContext();
  const first = useRef(controls);
  useEffect(() => {
    registerControls(first.current);
    return () => registerControls(null);
  }, [registerControls]);
  return { searchTerm, filter, setSearchTerm, setFilter };
}
