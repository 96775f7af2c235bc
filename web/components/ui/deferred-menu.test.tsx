import { act, fireEvent, render, screen } from "@testing-library/react";
import { expect, it, vi } from "vitest";

// The menu code arrives only when the test lets it.
const gate = vi.hoisted(() => {
  let open!: () => void;
  const promise = new Promise<void>((resolve) => (open = resolve));
  return { promise, open };
});
vi.mock("./dropdown-menu", async (importOriginal) => {
  await gate.promise;
  return importOriginal();
});

it("a menu clicked before its code has arrived opens once it has, and its items work", async () => {
  // Imported here, after the set-up has loaded what it waits for.
  const { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } = await import("./deferred-menu");
  const onPick = vi.fn();
  const onTrigger = vi.fn();
  render(
    <DropdownMenu>
      <DropdownMenuTrigger data-testid="trigger" render={<button type="button" onClick={onTrigger} />}>
        open
      </DropdownMenuTrigger>
      <DropdownMenuContent>
        <DropdownMenuItem onClick={onPick}>pick</DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>,
  );
  const trigger = screen.getByTestId("trigger");
  expect(trigger.getAttribute("aria-haspopup")).toBe("menu");
  fireEvent.click(trigger);
  expect(onTrigger).toHaveBeenCalledTimes(1);
  expect(screen.queryByRole("menuitem")).toBeNull();

  await act(async () => gate.open());
  fireEvent.click(await screen.findByRole("menuitem", { name: "pick" }));
  expect(onPick).toHaveBeenCalledTimes(1);
});
