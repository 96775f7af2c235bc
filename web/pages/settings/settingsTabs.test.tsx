import { act, render } from "@testing-library/react";
import { HashRouter, Route, Routes } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { activeSettingsTab, useSettingsTab, visibleSettingsTabs, type SettingsTabId } from "./settingsTabs";

afterEach(() => {
  delete window.__BREVALON__;
});

describe("tab from the query", () => {
  it.each([
    [null, true, "account"],
    ["about", true, "about"],
    ["about", false, "about"],
    ["integrations", true, "integrations"],
    ["integrations", false, "account"],
    ["player", false, "player"],
    ["nonsense", true, "account"],
    ["", false, "account"],
    ["ABOUT", true, "account"],
  ])("tab=%j, desktop %s: %s", (param, desktop, expected) => {
    expect(activeSettingsTab(param, desktop)).toBe(expected);
  });

  it("shows integrations only in the desktop, in its place", () => {
    expect(visibleSettingsTabs(true).map((t) => t.id)).toEqual(["account", "general", "player", "integrations", "about"]);
    expect(visibleSettingsTabs(false).map((t) => t.id)).toEqual(["account", "general", "player", "about"]);
  });
});

describe("useSettingsTab inside the hash route", () => {
  let current: ReturnType<typeof useSettingsTab>;
  function Probe() {
    current = useSettingsTab();
    return <span>{current.active}</span>;
  }
  const mount = (hash: string) => {
    window.history.replaceState(null, "", `/${hash}`);
    return render(
      <HashRouter>
        <Routes>
          <Route path="/settings" element={<Probe />} />
        </Routes>
      </HashRouter>,
    );
  };

  it("opens the tab the header's link names and writes a chosen tab as a new history entry", () => {
    window.__BREVALON__ = { invoke: vi.fn(), listen: vi.fn(), metadata: { windowLabel: "main" } };
    const view = mount("#/settings?tab=about");
    expect(view.container.textContent).toBe("about");

    const before = window.history.length;
    act(() => current.choose("integrations" as SettingsTabId));
    expect(window.location.hash).toBe("#/settings?tab=integrations");
    expect(window.history.length).toBe(before + 1);
    expect(view.container.textContent).toBe("integrations");
  });

  it("falls back to the account tab outside the desktop", () => {
    const view = mount("#/settings?tab=integrations");
    expect(view.container.textContent).toBe("account");
    expect(current.tabs.some((t) => t.id === "integrations")).toBe(false);
  });
});
