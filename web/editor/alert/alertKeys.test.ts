import { describe, expect, it } from "vitest";
import { alertKeyCommand, type AlertKeyLike } from "./alertKeys";

function target(html: string, pick = (root: HTMLElement) => root.firstElementChild as HTMLElement) {
  const root = document.createElement("div");
  root.innerHTML = html;
  return pick(root);
}

const onPage = () => target("<div></div>");
const key = (key: string, extra: Partial<AlertKeyLike> = {}): AlertKeyLike => ({ key, ctrlKey: true, metaKey: false, target: onPage(), ...extra });

describe("alertKeyCommand", () => {
  it.each<[string, AlertKeyLike, "undo" | "redo" | null]>([
    ["Ctrl+Z undoes", key("z"), "undo"],
    ["Meta+Z undoes", key("z", { ctrlKey: false, metaKey: true }), "undo"],
    ["Ctrl+Y redoes", key("y"), "redo"],
    ["with Shift (an upper-case key) nothing", key("Z"), null],
    ["a plain z nothing", key("z", { ctrlKey: false }), null],
    ["already handled: nothing", key("z", { defaultPrevented: true }), null],
    ["in the name field: the field's", key("z", { target: target('<input type="text">') }), null],
    ["in the text content area: the field's", key("z", { target: target("<textarea></textarea>") }), null],
    ["in a number field: the field's", key("y", { target: target('<input type="number">') }), null],
    ["inside a dialog: the dialog's", key("z", { target: target('<div role="dialog"><button>x</button></div>', (r) => r.querySelector("button")!) }), null],
    ["on a button: the editor's", key("z", { target: target("<button>Save</button>") }), "undo"],
  ])("%s", (_, e, expected) => {
    expect(alertKeyCommand(e)).toBe(expected);
  });
});
