import { act, render, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { HeaderProvider, useHeaderContext, useHeaderControls, type HeaderControls } from "./HeaderProvider";

const wrapper = ({ children }: { children: ReactNode }) => <HeaderProvider>{children}</HeaderProvider>;
const options = (...values: string[]) => values.map((value) => ({ value, label: value.toUpperCase() }));

describe("header controls", () => {
  it("useHeaderContext outside the provider throws", () => {
    expect(() => renderHook(() => useHeaderContext())).toThrow("useHeaderContext must be used within a HeaderProvider");
  });

  it.each<[string, HeaderControls | null, string, string, string]>([
    ["filter screen starts on its first option", { showFilter: true, filterOptions: options("all", "x") }, "", "", "all"],
    ["a current filter is kept", { showFilter: true, filterOptions: options("all", "x") }, "x", "", "x"],
    ["search-only screen clears the filter", { showSearch: true }, "x", "term", ""],
    ["null clears both", null, "x", "", ""],
  ])("%s", (_name, controls, startFilter, expectSearch, expectFilter) => {
    const { result } = renderHook(() => useHeaderContext(), { wrapper });
    act(() => {
      result.current.setFilter(startFilter);
      result.current.setSearchTerm("term");
    });
    act(() => result.current.registerControls(controls));
    expect(result.current.config).toEqual(controls);
    expect(result.current.searchTerm).toBe(expectSearch);
    expect(result.current.filter).toBe(expectFilter);
  });

  it("a screen registers its first controls on mount and clears them when it leaves", () => {
    let ctx!: ReturnType<typeof useHeaderContext>;
    function Probe() {
      ctx = useHeaderContext();
      return null;
    }
    function Screen({ controls }: { controls: HeaderControls }) {
      useHeaderControls(controls);
      return null;
    }
    const a = { showSearch: true, showFilter: true, filterOptions: options("a1", "a2") };
    const b = { showFilter: true, filterOptions: options("b1", "b2") };
    const view = render(
      <HeaderProvider>
        <Probe />
        <Screen key="a" controls={a} />
      </HeaderProvider>,
    );
    expect(ctx.filter).toBe("a1");
    act(() => ctx.setSearchTerm("hello"));
    // later changes of the argument are not registered
    view.rerender(
      <HeaderProvider>
        <Probe />
        <Screen key="a" controls={{ showSearch: false }} />
      </HeaderProvider>,
    );
    expect(ctx.config).toBe(a);
    // moving to another filter screen starts it on its own first option
    view.rerender(
      <HeaderProvider>
        <Probe />
        <Screen key="b" controls={b} />
      </HeaderProvider>,
    );
    expect(ctx.config).toBe(b);
    expect(ctx.filter).toBe("b1");
    expect(ctx.searchTerm).toBe("");
    view.rerender(
      <HeaderProvider>
        <Probe />
      </HeaderProvider>,
    );
    expect(ctx.config).toBeNull();
    expect(ctx.filter).toBe("");
  });
});
