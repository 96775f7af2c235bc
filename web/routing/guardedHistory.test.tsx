import { act, fireEvent, render, screen } from "@testing-library/react";
import { Link, Route, Routes, UNSAFE_createMemoryHistory } from "react-router";
import { describe, expect, it } from "vitest";
import { AppRouter, createGuardedHistory, useLeaveBlocker, type GuardedHistory } from "./guardedHistory";

function start(guarded = true) {
  const history = createGuardedHistory(
    UNSAFE_createMemoryHistory({ initialEntries: ["/a", "/editor"], initialIndex: 1, v5Compat: true }),
  );
  const seen: string[] = [];
  history.listen(({ location }) => seen.push(location.pathname));
  const remove = guarded ? history.addGuard(({ nextLocation }) => nextLocation.pathname !== "/editor") : () => {};
  return { history, seen, remove };
}

type Step = (h: GuardedHistory) => void;
const push: Step = (h) => h.push("/b");
const replace: Step = (h) => h.replace("/b");
const back: Step = (h) => h.go(-1);

describe("guarded history", () => {
  it.each([
    ["push", push, "/b"],
    ["replace", replace, "/b"],
    ["back", back, "/a"],
  ])("%s: held while the guard refuses, done on proceed, dropped on reset", (_name, step, target) => {
    const held = start();
    step(held.history);
    expect(held.history.isHolding()).toBe(true);
    expect(held.history.location.pathname).toBe("/editor");
    expect(held.seen).toEqual([]);
    held.history.settle(true);
    expect(held.history.isHolding()).toBe(false);
    expect(held.history.location.pathname).toBe(target);
    expect(held.seen).toEqual([target]);

    const dropped = start();
    step(dropped.history);
    dropped.history.settle(false);
    expect(dropped.history.isHolding()).toBe(false);
    expect(dropped.history.location.pathname).toBe("/editor");
    expect(dropped.seen).toEqual([]);
    // the guard still holds the next try
    step(dropped.history);
    expect(dropped.history.isHolding()).toBe(true);
  });

  it.each([
    ["no guard", false],
    ["the guard removed", true],
  ])("with %s every navigation goes through at once", (_name, guarded) => {
    const { history, seen, remove } = start(guarded);
    remove();
    history.push("/b");
    history.go(-1);
    expect(history.isHolding()).toBe(false);
    expect(seen).toEqual(["/b", "/editor"]);
  });

  it("removing the guard drops what it held; a stale remover leaves the newer guard alone", () => {
    const { history, remove } = start();
    history.push("/b");
    const newer = history.addGuard(() => true);
    remove();
    history.push("/c");
    expect(history.isHolding()).toBe(true);
    newer();
    expect(history.isHolding()).toBe(false);
    expect(history.location.pathname).toBe("/editor");
  });
});

function Editor({ dirty }: { dirty: boolean }) {
  const blocker = useLeaveBlocker(({ nextLocation }) => dirty && nextLocation.pathname !== "/editor");
  return (
    <>
      <Link to="/b">leave</Link>
      {blocker.state === "blocked" && (
        <>
          <button type="button" onClick={blocker.proceed}>
            go
          </button>
          <button type="button" onClick={blocker.reset}>
            stay
          </button>
        </>
      )}
    </>
  );
}

describe("useLeaveBlocker", () => {
  function show(dirty: boolean) {
    const history = createGuardedHistory(UNSAFE_createMemoryHistory({ initialEntries: ["/editor"], v5Compat: true }));
    render(
      <AppRouter history={history}>
        <Routes>
          <Route path="/editor" element={<Editor dirty={dirty} />} />
          <Route path="/b" element={<p>page b</p>} />
        </Routes>
      </AppRouter>,
    );
  }

  it("a link out of a screen with changes waits for the answer: stay, then go", async () => {
    show(true);
    fireEvent.click(screen.getByRole("link", { name: "leave" }));
    fireEvent.click(await screen.findByRole("button", { name: "stay" }));
    expect(screen.queryByRole("button", { name: "stay" })).toBeNull();
    expect(screen.queryByText("page b")).toBeNull();
    fireEvent.click(screen.getByRole("link", { name: "leave" }));
    await act(async () => fireEvent.click(await screen.findByRole("button", { name: "go" })));
    expect(await screen.findByText("page b")).toBeTruthy();
  });

  it("a screen without changes is left at once", async () => {
    show(false);
    fireEvent.click(screen.getByRole("link", { name: "leave" }));
    expect(await screen.findByText("page b")).toBeTruthy();
  });
});
