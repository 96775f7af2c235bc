import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import i18next from "i18next";
import { I18nextProvider, initReactI18next } from "react-i18next";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import deCommon from "../../locales/de/common.json";
import { ConfirmDialogHost, confirmDialog } from "./confirm-dialog";

const german = i18next.createInstance();
beforeAll(async () => {
  await german.use(initReactI18next).init({
    lng: "de",
    resources: { de: { common: deCommon } },
    defaultNS: "common",
    react: { useSuspense: false },
  });
});

function mountHost() {
  return render(
    <I18nextProvider i18n={german}>
      <button type="button">behind</button>
      <ConfirmDialogHost />
    </I18nextProvider>,
  );
}

async function ask(options: Parameters<typeof confirmDialog>[0]) {
  let answer!: Promise<boolean>;
  act(() => {
    answer = confirmDialog(options);
  });
  await screen.findByRole("alertdialog");
  return answer;
}

afterEach(() => vi.restoreAllMocks());

describe("confirmDialog", () => {
  it("asks in the app's own dialog, titled and labelled in the interface's language", async () => {
    mountHost();
    const answer = ask({ message: "Projekt wirklich löschen?", destructive: true });
    const dialog = await screen.findByRole("alertdialog");
    expect(dialog.textContent).toContain("Bitte bestätigen");
    expect(dialog.textContent).toContain("Projekt wirklich löschen?");
    expect(screen.getByRole("alertdialog", { name: "Bitte bestätigen" })).toBe(dialog);
    const cancel = screen.getByRole("button", { name: "Abbrechen" });
    await waitFor(() => expect(document.activeElement).toBe(cancel));
    fireEvent.click(screen.getByRole("button", { name: "Löschen" }));
    await expect(answer).resolves.toBe(true);
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  });

  it.each([
    ["Cancel", () => fireEvent.click(screen.getByRole("button", { name: "Abbrechen" }))],
    ["Escape", (dialog: HTMLElement) => fireEvent.keyDown(dialog, { key: "Escape" })],
  ])("%s answers no", async (_name, dismiss) => {
    mountHost();
    const answer = ask({ message: "Sicher?" });
    dismiss(await screen.findByRole("alertdialog"));
    await expect(answer).resolves.toBe(false);
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  });

  it("is modal: focus inside, the page behind shut off", async () => {
    mountHost();
    void ask({ message: "Sicher?", confirmLabel: "Ja, weiter" });
    const dialog = await screen.findByRole("alertdialog");
    expect(screen.getByRole("button", { name: "behind", hidden: true }).closest("[inert],[aria-hidden=true]")).not.toBeNull();
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
  });

  it("answers questions asked together one after the other, with the caller's own texts", async () => {
    mountHost();
    const first = ask({ message: "Erste?", title: "Overlay löschen", confirmLabel: "Weg damit", cancelLabel: "Lieber nicht" });
    let second!: Promise<boolean>;
    act(() => {
      second = confirmDialog({ message: "Zweite?" });
    });
    expect(screen.getAllByRole("alertdialog")).toHaveLength(1);
    expect(screen.getByRole("alertdialog", { name: "Overlay löschen" }).textContent).toContain("Erste?");
    fireEvent.click(screen.getByRole("button", { name: "Lieber nicht" }));
    await expect(first).resolves.toBe(false);
    await waitFor(() => expect(screen.getByRole("alertdialog").textContent).toContain("Zweite?"));
    fireEvent.click(screen.getByRole("button", { name: "Bestätigen" }));
    await expect(second).resolves.toBe(true);
  });

  it("without a host, and when the host goes away, the question counts as declined", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await expect(confirmDialog({ message: "Niemand da?" })).resolves.toBe(false);

    const view = mountHost();
    const answer = ask({ message: "Gleich weg?" });
    await screen.findByRole("alertdialog");
    view.unmount();
    await expect(answer).resolves.toBe(false);
  });
});
