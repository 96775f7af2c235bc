import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, render, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { i18n } from "./i18n";
import { useUserLanguageSync } from "./useUserLanguageSync";

function Probe() {
  useUserLanguageSync();
  return null;
}

let client: QueryClient;

function mount() {
  client = new QueryClient();
  return render(
    <QueryClientProvider client={client}>
      <I18nextProvider i18n={i18n}>
        <Probe />
      </I18nextProvider>
    </QueryClientProvider>,
  );
}

beforeAll(async () => {
  vi.spyOn(window, "fetch").mockImplementation(async () => new Response("{}", { status: 200 }));
  await i18n.init({ lng: "de", fallbackLng: "de", resources: {} });
});
beforeEach(async () => {
  localStorage.clear();
  await i18n.changeLanguage("de");
});

describe("useUserLanguageSync", () => {
  it("switches to the stored user's language once the record is read", async () => {
    localStorage.setItem("user", JSON.stringify({ id: "u", language: "en" }));
    mount();
    await waitFor(() => expect(i18n.language).toBe("en"));
  });

  it("keeps a language chosen elsewhere while the record stays as it was", async () => {
    localStorage.setItem("user", JSON.stringify({ id: "u" })); // no language: read as German
    const changes = vi.spyOn(i18n, "changeLanguage");
    mount();
    // the record has been read (a busy machine may take longer than any fixed pause)
    await waitFor(() => expect(client.getQueryCache().getAll().map((q) => q.state.status)).toEqual(["success"]));
    await act(async () => undefined);
    await act(async () => {
      await i18n.changeLanguage("en"); // the settings page's choice
    });
    await new Promise((r) => setTimeout(r, 50));
    expect(i18n.language).toBe("en");
    expect(changes).toHaveBeenCalledTimes(1);
  });
});
