import { act, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const state = vi.hoisted(() => ({
  desktop: true,
  update: { updateStatus: "idle", updateVersion: "" },
  user: null as null | Record<string, string>,
}));
vi.mock("../desktop/core", async (orig) => ({ ...(await orig()), isDesktop: () => state.desktop }));
vi.mock("../desktop/useDesktopSettings", () => ({ useDesktopSettings: () => state.update }));
vi.mock("../auth/useCurrentUser", () => ({ useCurrentUser: () => ({ data: state.user }) }));
vi.mock("../auth/useLogout", () => ({ useLogout: () => vi.fn() }));

import { PLACEHOLDER_EMAIL } from "../auth/session";
import { Header } from "./Header";
import { HeaderProvider } from "./HeaderProvider";
import { PageContainer } from "./PageContainer";
import { Sidebar } from "./Sidebar";

function showHeader() {
  return render(
    <MemoryRouter>
      <HeaderProvider>
        <Header />
      </HeaderProvider>
    </MemoryRouter>,
  );
}
const bell = () => screen.queryByRole("button", { name: "updateAvailableTitle" });
const bubble = () => screen.queryByText("updateAvailableBubble");

beforeEach(() => {
  state.desktop = true;
  state.update = { updateStatus: "idle", updateVersion: "" };
  state.user = null;
});
afterEach(() => vi.useRealTimers());

describe("Header update bell and bubble", () => {
  it("shows the bubble once for 6 s during a header's life; a new header shows it again", () => {
    vi.useFakeTimers();
    state.update = { updateStatus: "available", updateVersion: "1.2.3" };
    const view = showHeader();
    expect(bell()).toBeTruthy();
    expect(bubble()).toBeTruthy();
    act(() => {
      vi.advanceTimersByTime(5999);
    });
    expect(bubble()).toBeTruthy();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(bubble()).toBeNull();

    // the bell goes and comes back: no second bubble from this header
    state.update = { updateStatus: "idle", updateVersion: "" };
    view.rerender(
      <MemoryRouter>
        <HeaderProvider>
          <Header />
        </HeaderProvider>
      </MemoryRouter>,
    );
    expect(bell()).toBeNull();
    state.update = { updateStatus: "available", updateVersion: "1.2.3" };
    view.rerender(
      <MemoryRouter>
        <HeaderProvider>
          <Header />
        </HeaderProvider>
      </MemoryRouter>,
    );
    expect(bell()).toBeTruthy();
    expect(bubble()).toBeNull();

    view.unmount();
    showHeader();
    expect(bubble()).toBeTruthy();
  });

  it.each([
    ["in the desktop with an update", true, "available", true],
    ["in the desktop without one", true, "idle", false],
    ["in a browser, whatever the status", false, "available", false],
  ])("bell %s: %s", (_what, desktop, status, shown) => {
    state.desktop = desktop as boolean;
    state.update = { updateStatus: status as string, updateVersion: "1.2.3" };
    showHeader();
    expect(!!bell()).toBe(shown);
    expect(!!bubble()).toBe(shown);
  });
});

describe("Header user", () => {
  it.each([
    ["the Twitch name first", { twitchUsername: "tw", email: "mail@x.y" }, "tw", "mail@x.y"],
    ["else the e-mail's local part", { email: "mail@x.y" }, "mail", "mail@x.y"],
    ["else the user key", {}, "user", PLACEHOLDER_EMAIL],
    ["with no user at all", null, "user", PLACEHOLDER_EMAIL],
  ])("shows %s", (_what, user, name, address) => {
    state.user = user;
    showHeader();
    const trigger = screen.getByTestId("user-menu");
    expect(within(trigger).getByText(name)).toBeTruthy();
    expect(within(trigger).getByText(address)).toBeTruthy();
    expect(trigger.querySelector("img")).toBeNull(); // the gradient disc, no avatar
  });
});

describe("Sidebar", () => {
  const activeLinks = (path: string) => {
    render(
      <MemoryRouter initialEntries={[path]}>
        <Sidebar />
      </MemoryRouter>,
    );
    return Array.from(document.querySelectorAll('nav a[aria-current="page"]'), (a) => a.getAttribute("href"));
  };

  it.each([
    ["/", ["/"]],
    ["/projects", ["/projects"]],
    ["/projects/p1", []],
    ["/overlay/o1/edit", []],
    ["/alerts/new", []],
    ["/settings", ["/settings"]],
    ["/debug-logs", ["/debug-logs"]],
  ])("on %s marks %j", (path, expected) => {
    expect(activeLinks(path)).toEqual(expected);
  });

  it.each([
    [true, true],
    [false, false],
  ])("in the desktop %s the debug logs entry is there: %s", (desktop, shown) => {
    state.desktop = desktop;
    activeLinks("/");
    expect(!!document.querySelector('nav a[href="/debug-logs"]')).toBe(shown);
  });
});

describe("PageContainer head", () => {
  const head = () => document.querySelector(".sticky");
  it.each([
    ["a title", { title: "T" }, true],
    ["an empty breadcrumb list", { breadcrumbs: [] }, true],
    ["a description alone", { description: "D" }, false],
    ["nothing", {}, false],
  ])("with %s draws a head: %s", (_what, props, drawn) => {
    render(
      <MemoryRouter>
        <PageContainer {...props}>body</PageContainer>
      </MemoryRouter>,
    );
    expect(!!head()).toBe(drawn);
    if (drawn) expect(head()!.querySelector("nav")).toBeNull(); // no breadcrumbs row without entries
  });

  it("breadcrumbs with a link are links, the others plain; actions sit on the right", () => {
    render(
      <MemoryRouter>
        <PageContainer
          title="Project"
          description="About it"
          breadcrumbs={[{ label: "Projects", href: "/projects" }, { label: "Project" }]}
          actions={<button type="button">Act</button>}
        />
      </MemoryRouter>,
    );
    const crumbs = head()!.querySelector("nav")!;
    expect(within(crumbs).getByRole("link", { name: "Projects" }).getAttribute("href")).toBe("/projects");
    expect(within(crumbs).queryByRole("link", { name: "Project" })).toBeNull();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Project");
    expect(within(head() as HTMLElement).getByRole("button", { name: "Act" })).toBeTruthy();
  });
});
