// Test support for the settings screens: English texts, a fresh query cache, the hash router.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { render } from "@testing-library/react";
import i18next, { type i18n as I18n } from "i18next";
import type { ReactNode } from "react";
import { I18nextProvider, initReactI18next } from "react-i18next";
import { HashRouter, Route, Routes } from "react-router";
import { vi } from "vitest";
import enCommon from "../../locales/en/common.json";
import enSettings from "../../locales/en/settings.json";
import deSettings from "../../locales/de/settings.json";
import { TooltipProvider } from "../../components/ui/tooltip";

export async function englishI18n(): Promise<I18n> {
  const instance = i18next.createInstance();
  await instance.use(initReactI18next).init({
    lng: "en",
    fallbackLng: "en",
    ns: ["common", "settings"],
    defaultNS: "common",
    resources: { en: { common: enCommon, settings: enSettings }, de: { settings: deSettings } },
    interpolation: { escapeValue: false },
    react: { useSuspense: false },
  });
  return instance;
}

export const SETTINGS_EN = enSettings;

/** Renders `element` at the hash route `path` (with its query) inside the app's providers. */
export function renderAt(i18n: I18n, routePath: string, hash: string, element: ReactNode) {
  window.history.replaceState(null, "", `/${hash}`);
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <I18nextProvider i18n={i18n}>
        <HashRouter>
          <TooltipProvider>
            <Routes>
              <Route path={routePath} element={element} />
            </Routes>
          </TooltipProvider>
        </HashRouter>
      </I18nextProvider>
    </QueryClientProvider>,
  );
}

export type Handler = (args: Record<string, unknown>) => unknown;

/** A native side answering from a table; a command without an entry rejects as the shell does. */
export function fakeShell(handlers: Record<string, Handler>) {
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push([cmd, args]);
    const handler = handlers[cmd];
    if (!handler) throw new Error(`Command ${cmd} not found`);
    return handler(args);
  });
  window.__BREVALON__ = { invoke: invoke as never, listen: vi.fn(), metadata: { windowLabel: "main" } };
  return { calls, invoke };
}

export const NATIVE_CONFIG = {
  api_url: "https://stream.example",
  local_server_port: 9100,
  obs_host: "obs.lan",
  obs_port: 4460,
  obs_password: "hunter2",
  minimize_to_tray: true,
  auto_check_updates: false,
};
