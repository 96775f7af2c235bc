import { describe, expect, it } from "vitest";
import { keyCommand, nudgeTargets, type KeyCommand } from "./editorKeys";
import type { ElementGroup, OverlayElement } from "./overlayTypes";

function field(tag: string, attrs: Record<string, string> = {}): HTMLElement {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  return el;
}

/** A button inside a block with the given role. */
function inside(role: string): HTMLElement {
  const holder = field("div", { role });
  return holder.appendChild(document.createElement("button"));
}

const press = (key: string, mods: { ctrl?: boolean; shift?: boolean; meta?: boolean } = {}, target: EventTarget | null = document.body) => ({
  key,
  ctrlKey: !!mods.ctrl,
  shiftKey: !!mods.shift,
  metaKey: !!mods.meta,
  target,
});

describe("keyCommand", () => {
  it.each<[string, ReturnType<typeof press>, KeyCommand | null]>([
    ["Ctrl+Z undoes", press("z", { ctrl: true }), { kind: "undo" }],
    ["Ctrl+Z with Caps Lock undoes", press("Z", { ctrl: true }), { kind: "undo" }],
    ["Ctrl+Shift+Z redoes", press("Z", { ctrl: true, shift: true }), { kind: "redo" }],
    ["Ctrl+Y redoes", press("y", { ctrl: true }), { kind: "redo" }],
    ["Meta+Z is not Ctrl", press("z", { meta: true }), null],
    ["a plain Z is typing", press("z"), null],
    ["Right moves 1", press("ArrowRight"), { kind: "nudge", dx: 1, dy: 0 }],
    ["Shift+Up moves 10", press("ArrowUp", { shift: true }), { kind: "nudge", dx: 0, dy: -10 }],
    ["Ctrl+Z in an input is the input's", press("z", { ctrl: true }, field("input")), null],
    ["an arrow in a textarea moves the caret", press("ArrowLeft", {}, field("textarea")), null],
    ["Ctrl+Z in an editable block is the block's", press("z", { ctrl: true }, field("div", { contenteditable: "true" })), null],
    ["the in-place editor (plain-text editable) keeps its arrows", press("ArrowDown", {}, field("div", { contenteditable: "plaintext-only" })), null],
    ["an arrow on a button of a dialog is the dialog's", press("ArrowDown", {}, inside("dialog")), null],
    ["Ctrl+Z in a confirmation is the confirmation's", press("z", { ctrl: true }, inside("alertdialog")), null],
    ["a block that is not editable does not", press("ArrowDown", {}, field("div", { contenteditable: "false" })), { kind: "nudge", dx: 0, dy: 1 }],
  ])("%s", (_label, e, expected) => {
    expect(keyCommand(e)).toEqual(expected);
  });

  it("leaves a key another control already handled", () => {
    expect(keyCommand({ ...press("ArrowLeft"), defaultPrevented: true })).toBeNull();
  });
});

describe("nudgeTargets", () => {
  const el = (id: string, groupId?: string): OverlayElement => ({ id, type: "shape", name: id, x: 0, y: 0, width: 1, height: 1, groupId });
  const elements = [el("a", "L"), el("b", "L"), el("c", "L"), el("d", "U"), el("e", "U"), el("f")];
  const groups: ElementGroup[] = [
    { id: "L", name: "L", locked: true },
    { id: "U", name: "U", locked: false },
  ];
  const sel = (selectedElement: string | null, selectedGroup: string | null = null) => ({ selectedElement, selectedElements: ["f"], selectedGroup });

  it.each<[string, ReturnType<typeof sel>, string[]]>([
    ["a member of a locked group takes the whole group", sel("b"), ["a", "b", "c"]],
    ["a member of an unlocked group moves alone", sel("d"), ["d"]],
    ["no primary: the selected group's members, locked or not", sel(null, "U"), ["d", "e"]],
    ["further selected elements never move", sel(null), []],
  ])("%s", (_label, selection, expected) => {
    expect(nudgeTargets(elements, groups, selection)).toEqual(expected);
  });
});
