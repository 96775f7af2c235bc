import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { NumberStepper } from "./number-stepper";

function setup(props: { value: number; min?: number; max?: number; step?: number }) {
  const onChange = vi.fn();
  render(<NumberStepper onChange={onChange} {...props} />);
  return { onChange, field: screen.getByRole("spinbutton") as HTMLInputElement };
}

describe("NumberStepper", () => {
  it.each([
    ["minus clamps to min", { value: 105, min: 100, step: 10 }, "decrease", false, 100],
    ["plus with Shift steps ten times", { value: 105, min: 100, step: 10 }, "increase", true, 205],
    ["plus clamps to max", { value: 9, max: 10, step: 5 }, "increase", false, 10],
    ["no rounding of fractional steps", { value: 1, step: 0.5 }, "increase", false, 1.5],
    ["unbounded by default", { value: -5 }, "decrease", true, -15],
  ])("%s", (_name, props, button, shiftKey, expected) => {
    const { onChange } = setup(props);
    fireEvent.click(screen.getByRole("button", { name: button }), { shiftKey });
    expect(onChange).toHaveBeenCalledWith(expected);
  });

  it.each([
    ["letters keep the value", "abc", 105],
    ["a number below min clamps", "50", 100],
    ["the whole part of a decimal counts", "150.9", 150],
    ["a number above max clamps", "999", 200],
  ])("typing: %s", (_name, text, expected) => {
    const { onChange, field } = setup({ value: 105, min: 100, max: 200, step: 10 });
    fireEvent.change(field, { target: { value: text } });
    expect(onChange).toHaveBeenLastCalledWith(expected);
  });

  it("keeps the buttons out of the tab order", () => {
    setup({ value: 1 });
    for (const b of screen.getAllByRole("button")) expect(b.getAttribute("tabindex")).toBe("-1");
  });
});
