import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { Dialog, DialogContent, DialogFooter, DialogTitle } from "./dialog";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "./dropdown-menu";
import { mergeClasses } from "./mergeClasses";
import { Slider } from "./slider";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "./tabs";

describe("kit", () => {
  it("mergeClasses: the caller's class wins a conflict, falsy values drop", () => {
    expect(mergeClasses("w-(--anchor-width) px-2", { "px-4": true, hidden: false }, undefined, ["w-72"])).toBe("px-4 w-72");
  });

  it("a menu given a width keeps only that width", () => {
    render(
      <DropdownMenu open>
        <DropdownMenuTrigger>open</DropdownMenuTrigger>
        <DropdownMenuContent className="w-48">
          <DropdownMenuItem>Item</DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>,
    );
    const popup = document.querySelector('[data-slot="dropdown-menu-content"]')!;
    expect(popup.className).toContain("w-48");
    expect(popup.className).not.toContain("w-(--anchor-width)");
  });

  it("a dialog has its corner close button unless turned off, and it closes", () => {
    const view = render(
      <Dialog defaultOpen>
        <DialogContent>
          <DialogTitle>Title</DialogTitle>
        </DialogContent>
      </Dialog>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByText("Title")).toBeNull();
    view.unmount();

    render(
      <Dialog defaultOpen>
        <DialogContent showCloseButton={false}>
          <DialogTitle>Title</DialogTitle>
          <DialogFooter showCloseButton />
        </DialogContent>
      </Dialog>,
    );
    const closes = screen.getAllByRole("button", { name: "Close" });
    expect(closes).toHaveLength(1);
    expect(closes[0].closest('[data-slot="dialog-footer"]')).not.toBeNull();
  });

  it("tabs mount only the active panel", () => {
    render(
      <Tabs defaultValue="a">
        <TabsList>
          <TabsTrigger value="a">A</TabsTrigger>
          <TabsTrigger value="b">B</TabsTrigger>
        </TabsList>
        <TabsContent value="a">panel A</TabsContent>
        <TabsContent value="b">panel B</TabsContent>
      </Tabs>,
    );
    expect(screen.getByText("panel A")).toBeTruthy();
    expect(screen.queryByText("panel B")).toBeNull();
    fireEvent.click(screen.getByRole("tab", { name: "B" }));
    expect(screen.queryByText("panel A")).toBeNull();
    expect(screen.getByText("panel B")).toBeTruthy();
  });

  it.each([
    [{ value: [30] }, 1],
    [{ defaultValue: [10, 60] }, 2],
    [{}, 2],
  ])("slider %j shows %i thumb(s)", (props, thumbs) => {
    render(<Slider {...props} />);
    expect(document.querySelectorAll('[data-slot="slider-thumb"]')).toHaveLength(thumbs);
  });
});
