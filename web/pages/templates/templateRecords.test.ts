import { describe, expect, it } from "vitest";
import type { Template } from "../../hooks/projects";
import { filterTemplates, newTemplateRecord, overlayFromTemplate, templateEditRecord } from "./templateRecords";

const tpl = (id: string, name: string, description?: string, isPublic?: boolean): Template => ({ id, name, description, isPublic });
const list = [
  tpl("a", "Starting Soon", "Countdown scene", true),
  tpl("b", "Just Chatting", "Webcam (big) frame", false),
  tpl("c", "BRB", undefined, undefined),
];

describe("filterTemplates", () => {
  it.each<[string, string, string[]]>([
    ["", "all", ["a", "b", "c"]],
    ["", "", ["a", "b", "c"]],
    ["chat", "all", ["b"]],
    ["COUNTDOWN", "all", ["a"]], // found only in the description, any case
    ["(big)", "all", ["b"]], // a plain text, not a pattern
    [".*", "all", []],
    ["", "public", ["a"]],
    ["", "private", ["b", "c"]], // isPublic false or absent
    ["b", "private", ["b", "c"]],
    ["soon", "private", []],
  ])("search %j with filter %j shows %j", (term, filter, ids) => {
    expect(filterTemplates(list, term, filter).map((t) => t.id)).toEqual(ids);
  });
});

describe("template records", () => {
  it("a new template needs a name that is more than spaces", () => {
    expect(newTemplateRecord("   ")).toBeNull();
    expect(newTemplateRecord("  Intro ")).toEqual({ name: "Intro", data: { elements: [], groups: [] } });
  });

  it("an edit sends no description key when the description is blank", () => {
    expect(templateEditRecord({ name: " A ", description: "  ", isPublic: true })).toStrictEqual({ name: "A", isPublic: true });
    expect(templateEditRecord({ name: "A", description: " d ", isPublic: false })).toStrictEqual({ name: "A", description: "d", isPublic: false });
  });

  it("a template without data becomes an overlay with empty lists", () => {
    expect(overlayFromTemplate(tpl("c", "BRB"))).toEqual({ name: "BRB", canvasWidth: 1920, canvasHeight: 1080, data: { elements: [], groups: [] } });
  });
});
