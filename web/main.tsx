import { pageStyleNonce } from "./styleNonce"; // first: before any module that inserts styles
import { CSPProvider } from "@base-ui/react/csp-provider";
import { QueryClientProvider } from "@tanstack/react-query";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { UNSAFE_createHashHistory } from "react-router";
import { App } from "./App";
import { restorePageToken } from "./auth/pageToken";
import { SessionExpiredGate } from "./auth/SessionExpiredGate";
import { ToastHost } from "./components/ToastHost";
import { ConfirmDialogHost } from "./components/ui/confirm-dialog";
import { i18n, initI18n } from "./i18n";
import { queryClient } from "./queryClient";
import { AppRouter, createGuardedHistory } from "./routing/guardedHistory";
import "./styles.css";

async function startWebUi() {
  await initI18n();
  await restorePageToken();

  const root = document.getElementById("root");
  if (!root) return;
  const nonce = pageStyleNonce();
  // A history that a screen can hold back (the editor's unsaved changes).
  const history = createGuardedHistory(UNSAFE_createHashHistory({ v5Compat: true }));

  createRoot(root).render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <I18nextProvider i18n={i18n}>
          <CSPProvider nonce={nonce}>
            <AppRouter history={history}>
              <App />
              <SessionExpiredGate />
            </AppRouter>
            <ConfirmDialogHost />
            <ToastHost />
          </CSPProvider>
        </I18nextProvider>
      </QueryClientProvider>
    </StrictMode>,
  );
}

void startWebUi();
