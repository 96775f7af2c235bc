import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { NumberStepper } from "./number-stepper";

function setup(props: { value: number; min?: number; max?: number; step?: number }) {
  const onChange = vi.fn();
  render(<NumberStepper onChange={onChange} {...props} />);
  return { onChange, field: screen.getByRole("spinbutton") as HTMLInputElement };
}

/** A field whose owner keeps what it reports, as the editors do. */
function hosted(props: { value: number; min?: number; max?: number; step?: number }) {
  const reported: number[] = [];
  function Host() {
    const [value, setValue] = useState(props.value);
    return (
      <NumberStepper
        {...props}
        value={value}
        onChange={(v) => {
          reported.push(v);
          setValue(v);
        }}
      />
    );
  }
  render(<Host />);
  return { reported, field: screen.getByRole("spinbutton") as HTMLInputElement };
}

/** Types `text` key by key at the end of what the field shows, as a person does after selecting its text. */
function typeKeys(field: HTMLInputElement, text: string) {
  fireEvent.change(field, { target: { value: "" } });
  for (const ch of text) fireEvent.change(field, { target: { value: field.value + ch } });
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

  // Font Size is 8 … 200, Duration at least 1000, Canvas Width at least 100.
  it.each([
    ["a font size of 12", { value: 24, min: 8, max: 200 }, "12", "12", [12], 12],
    ["a font size of 64", { value: 24, min: 8, max: 200 }, "64", "64", [64], 64],
    ["a font size of 120", { value: 24, min: 8, max: 200 }, "120", "120", [12, 120], 120],
    ["a duration of 3000", { value: 5000, min: 1000 }, "3000", "3000", [3000], 3000],
    ["a canvas width of 640", { value: 800, min: 100 }, "640", "640", [640], 640],
    ["a width below the least, held at it when left", { value: 800, min: 100 }, "42", "42", [100], 100],
    ["a font size above the most, held at it when left", { value: 24, min: 8, max: 200 }, "250", "250", [25, 200], 200],
    ["an emptied field, back to its value when left", { value: 24, min: 8, max: 200 }, "", "", [], 24],
  ])("typing %s", (_name, props, keys, whileTyping, reports, afterLeaving) => {
    const { reported, field } = hosted(props);
    field.focus();
    typeKeys(field, keys);
    expect(field.value).toBe(whileTyping);
    fireEvent.blur(field);
    expect(reported).toEqual(reports);
    expect(field.value).toBe(String(afterLeaving));
  });

  it.each([
    ["Enter commits, clamped", "Enter", false, 100],
    ["the up arrow steps from what was typed, clamped first", "ArrowUp", false, 110],
    ["the down arrow with Shift steps ten times", "ArrowDown", true, 100],
  ])("%s", (_name, key, shiftKey, expected) => {
    const { reported, field } = hosted({ value: 800, min: 100, step: 10 });
    typeKeys(field, "5");
    fireEvent.keyDown(field, { key, shiftKey });
    expect([reported, field.value]).toEqual([[expected], String(expected)]);
  });

  it("the whole part of a decimal counts", () => {
    const { onChange, field } = setup({ value: 105, min: 100, max: 200, step: 10 });
    fireEvent.change(field, { target: { value: "150.9" } });
    expect(onChange).toHaveBeenLastCalledWith(150);
  });

  it("text over a value that changed meanwhile (an undo) is dropped, not committed", () => {
    const onChange = vi.fn();
    const { rerender } = render(<NumberStepper value={24} min={8} onChange={onChange} />);
    const field = screen.getByRole("spinbutton") as HTMLInputElement;
    typeKeys(field, "3");
    rerender(<NumberStepper value={30} min={8} onChange={onChange} />);
    expect(field.value).toBe("30");
    fireEvent.blur(field);
    expect(onChange).not.toHaveBeenCalled();
  });

  it("keeps the buttons out of the tab order", () => {
    setup({ value: 1 });
    for (const b of screen.getAllByRole("button")) expect(b.getAttribute("tabindex")).toBe("-1");
  });
});
