import { describe, expect, it } from "vitest";
import { alertRecord, defaultAlertFields, newAlertElement, newAlertElementId } from "./alertRecords";

describe("alert records", () => {
  it("Save sends the name as typed and no sound key without a sound", () => {
    const fields = { ...defaultAlertFields(""), soundFileId: undefined };
    const record = alertRecord(fields, [], [{ id: "g", name: "G" }]);
    expect(record).toStrictEqual({
      name: "", eventType: "follow", data: { elements: [], groups: [{ id: "g", name: "G" }] }, canvasWidth: 800, canvasHeight: 200,
      duration: 5000, animationIn: "fade", animationOut: "fade", soundVolume: 100,
    });
    expect(alertRecord({ ...fields, soundFileId: "s1" }, [], []).soundFileId).toBe("s1");
  });

  it("element ids carry the time and a counter raised before each use", () => {
    const a = newAlertElementId(() => 1000);
    const b = newAlertElementId(() => 1000);
    const n = Number(a.split("-")[2]);
    expect([a, b]).toEqual([`el-1000-${n}`, `el-1000-${n + 1}`]);
  });

  it.each([
    ["text", { name: "Text", width: 200, height: 60, content: "{username} followed!", fontSize: 24, color: "#ffffff" }],
    ["image", { name: "Image", width: 100, height: 100 }],
    ["shape", { name: "Shape", width: 100, height: 100, backgroundColor: "#ff6b6b" }],
    ["browser", { name: "Shape", width: 100, height: 100 }],
  ])("a new %s element", (type, expected) => {
    expect(newAlertElement(type, 20, 20, 3, "id")).toStrictEqual({ id: "id", type, x: 20, y: 20, zIndex: 3, ...expected });
  });
});
