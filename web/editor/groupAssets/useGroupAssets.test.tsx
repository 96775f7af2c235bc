import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { EditorDocument } from "../applyCommand";
import { createEditorStore, type EditorStore } from "../editorStore";
import { OverlayCommandManager } from "../OverlayCommandManager";
import { useGroupAssets } from "./useGroupAssets";

const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
const groupAssetsApi = vi.hoisted(() => ({ getGroupAssets: vi.fn(), createGroupAsset: vi.fn() }));
vi.mock("react-hot-toast", () => ({ default: toast }));
vi.mock("../../api/endpoints", () => ({ groupAssetsApi }));

const doc: EditorDocument = {
  elements: [
    { id: "a", type: "shape", name: "a", x: 0, y: 0, width: 1, height: 1, zIndex: 7, groupId: "g" },
    { id: "b", type: "shape", name: "b", x: 0, y: 0, width: 1, height: 1, zIndex: 3, groupId: "g" },
  ],
  groups: [{ id: "g", name: "Badge", locked: true }],
};
const stored = [
  { id: "ga1", name: "Corner", updatedAt: "2025-03-04T12:00:00Z", data: { group: { id: "g0", name: "Corner" }, elements: [doc.elements[1]] } },
  { id: "ga2", name: "Bare", data: {} },
];

let store: EditorStore;
const manager = new OverlayCommandManager();

function Host() {
  const { dialogs, openSaveDialog, openInsertDialog } = useGroupAssets(store, manager);
  return (
    <>
      <button type="button" data-testid="open-save" onClick={openSaveDialog} />
      <button type="button" data-testid="open-insert" onClick={openInsertDialog} />
      {dialogs}
    </>
  );
}

const api = {
  openSaveDialog: () => fireEvent.click(screen.getByTestId("open-save")),
  openInsertDialog: () => fireEvent.click(screen.getByTestId("open-insert")),
};

function setup(selectedGroup: string | null = "g") {
  store = createEditorStore("Test", true);
  store.setState({ ...doc, selectedGroup, selectedElement: "a" });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <Host />
    </QueryClientProvider>,
  );
}

afterEach(() => vi.clearAllMocks());

const nameField = () => screen.getByLabelText("assetName") as HTMLInputElement;

describe("save group asset dialog", () => {
  it("opens with the group's name and sends the members lowest first; success closes and reloads the list", async () => {
    groupAssetsApi.getGroupAssets.mockResolvedValue({ data: { groupAssets: [] } });
    let finish!: () => void;
    groupAssetsApi.createGroupAsset.mockReturnValue(new Promise<void>((ok) => (finish = ok)));
    setup();
    await waitFor(() => expect(groupAssetsApi.getGroupAssets).toHaveBeenCalledTimes(1));
    api.openSaveDialog();
    expect(nameField().value).toBe("Badge");
    expect(document.activeElement).toBe(nameField());
    fireEvent.change(nameField(), { target: { value: " Badge v2 " } });
    fireEvent.keyDown(nameField(), { key: "Enter" });
    await screen.findByRole("button", { name: "saving" });
    expect(screen.getByRole("button", { name: "saving" })).toHaveProperty("disabled", true);
    expect(groupAssetsApi.createGroupAsset.mock.calls[0][0]).toEqual({
      name: "Badge v2",
      data: { group: doc.groups[0], elements: [doc.elements[1], doc.elements[0]] },
    });
    await act(async () => finish());
    expect(toast.success).toHaveBeenCalledWith("Group saved as asset!");
    await waitFor(() => expect(screen.queryByTestId("save-group-asset-dialog")).toBeNull());
    expect(groupAssetsApi.getGroupAssets).toHaveBeenCalledTimes(2);
  });

  it("a blank name sends nothing, and a failure keeps the dialog with its name", async () => {
    groupAssetsApi.getGroupAssets.mockResolvedValue({ data: { groupAssets: [] } });
    groupAssetsApi.createGroupAsset.mockRejectedValue(new Error("offline"));
    setup();
    api.openSaveDialog();
    fireEvent.change(nameField(), { target: { value: "   " } });
    fireEvent.keyDown(nameField(), { key: "Enter" });
    expect(screen.getByRole("button", { name: "save" })).toHaveProperty("disabled", true);
    expect(groupAssetsApi.createGroupAsset).not.toHaveBeenCalled();
    fireEvent.change(nameField(), { target: { value: "Kept" } });
    fireEvent.click(screen.getByRole("button", { name: "save" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Failed to save group asset"));
    expect(nameField().value).toBe("Kept");
    fireEvent.click(screen.getByRole("button", { name: "cancel" }));
    await waitFor(() => expect(screen.queryByTestId("save-group-asset-dialog")).toBeNull());
    api.openSaveDialog();
    expect(nameField().value).toBe("Badge");
  });

  it("refuses to open without a usable group", () => {
    groupAssetsApi.getGroupAssets.mockResolvedValue({ data: { groupAssets: [] } });
    setup(null);
    api.openSaveDialog();
    expect(toast.error).toHaveBeenCalledWith("Select a group first");
    expect(screen.queryByTestId("save-group-asset-dialog")).toBeNull();
  });
});

describe("insert group asset dialog", () => {
  it("lists the assets with their element counts and inserts the chosen one", async () => {
    groupAssetsApi.getGroupAssets.mockResolvedValue({ data: { groupAssets: stored } });
    setup();
    await waitFor(() => expect(groupAssetsApi.getGroupAssets).toHaveBeenCalled());
    api.openInsertDialog();
    const corner = await screen.findByRole("button", { name: /Corner/ });
    expect(corner.textContent).toBe(`Corner1 elements · ${new Date("2025-03-04T12:00:00Z").toLocaleDateString()}`);
    expect(screen.getByRole("button", { name: /Bare/ }).textContent).toBe("Bare0 elements · ");
    fireEvent.click(corner);
    const s = store.getState();
    expect(s.elements).toHaveLength(3);
    const group = s.groups[1];
    expect(s.elements[2].groupId).toBe(group.id);
    expect([s.selectedGroup, s.selectedElement, s.selectedElements]).toEqual([group.id, null, []]);
    expect(s.expandedGroups.has(group.id)).toBe(true);
    expect(toast.success).toHaveBeenCalledWith("Inserted Corner with 1 elements");
    await waitFor(() => expect(screen.queryByTestId("insert-group-asset-dialog")).toBeNull());
  });

  it("shows the empty text when the list failed to load", async () => {
    groupAssetsApi.getGroupAssets.mockRejectedValue(new Error("offline"));
    setup();
    api.openInsertDialog();
    expect(await screen.findByText("No group assets saved yet.")).toBeTruthy();
  });
});
