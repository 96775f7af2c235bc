import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { i18n as I18n } from "i18next";
import { I18nextProvider } from "react-i18next";
import { beforeAll, describe, expect, it, vi } from "vitest";
import type { UpdateState } from "../../desktop/updateFlow";
import { englishI18n } from "./testSupport";
import { UpdateBlock } from "./UpdateBlock";

let i18n: I18n;
beforeAll(async () => {
  i18n = await englishI18n();
});

function show(state: Partial<UpdateState>, layout: "about" | "page" = "about") {
  const onCheckUpdate = vi.fn();
  const onInstallUpdate = vi.fn();
  render(
    <I18nextProvider i18n={i18n}>
      <UpdateBlock
        updateStatus="idle"
        updateVersion={null}
        updateNotes={null}
        updateLoading={false}
        updateError={null}
        updateInstalled={false}
        {...state}
        layout={layout}
        onCheckUpdate={onCheckUpdate}
        onInstallUpdate={onInstallUpdate}
      />
    </I18nextProvider>,
  );
  return { onCheckUpdate, onInstallUpdate };
}

const button = (name: string) => screen.queryByRole("button", { name }) as HTMLButtonElement | null;

describe("update block", () => {
  it.each([
    [{ updateStatus: "idle" }, "No updates available.", false],
    [{ updateStatus: "checking" }, "Checking for updates...", false],
    [{ updateStatus: "error" }, "Failed to check for updates.", false],
    [{ updateStatus: "available", updateVersion: "0.0.3", updateNotes: "" }, "Update available: v0.0.3", true],
  ] as const)("%j says %j; install offered: %s", (state, line, install) => {
    show(state);
    expect(screen.getByRole("status").textContent).toBe(line);
    expect(screen.getByText(`Current Version: ${__BREVALON_VERSION__}`)).toBeTruthy();
    expect(button("Install Update") !== null).toBe(install);
    expect(button("Check Now")!.disabled).toBe(state.updateStatus === "checking");
  });

  it("shows the notes only when there are some", () => {
    show({ updateStatus: "available", updateVersion: "0.0.3", updateNotes: "- faster start\n- fixes" }, "page");
    expect(screen.getByText("Changelog:")).toBeTruthy();
    expect(screen.getByText(/faster start/).tagName).toBe("PRE");
  });

  it("hides the changelog when the release has no notes", () => {
    show({ updateStatus: "available", updateVersion: "0.0.3", updateNotes: "" });
    expect(screen.queryByText("Changelog:")).toBeNull();
  });

  it("keeps the install button disabled as installing while the install runs or after it", () => {
    const { onInstallUpdate } = show({ updateStatus: "available", updateVersion: "0.0.3", updateNotes: "", updateLoading: true });
    const installing = button("Installing...")!;
    expect(installing.disabled).toBe(true);
    fireEvent.click(installing);
    expect(onInstallUpdate).not.toHaveBeenCalled();
  });

  it("says why an install failed, and that the program restarts after one that worked", () => {
    show({ updateStatus: "available", updateVersion: "0.0.3", updateNotes: "", updateError: "the update is signed with another key" });
    expect(screen.getByRole("alert").textContent).toBe("The update could not be installed: the update is signed with another key");
    expect(button("Install Update")!.disabled).toBe(false);
    cleanup();

    show({ updateStatus: "available", updateVersion: "0.0.3", updateNotes: "", updateLoading: true, updateInstalled: true });
    expect(screen.getByRole("status").textContent).toBe("Update installed. Brevalon restarts...");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("hands the clicks to the owner", () => {
    const { onCheckUpdate, onInstallUpdate } = show({ updateStatus: "available", updateVersion: "1.0.0", updateNotes: "" });
    fireEvent.click(button("Check Now")!);
    fireEvent.click(button("Install Update")!);
    expect(onCheckUpdate).toHaveBeenCalledTimes(1);
    expect(onInstallUpdate).toHaveBeenCalledTimes(1);
  });
});
