import { pageStyleNonce } from "./styleNonce"; // first: before any module that inserts styles
import { CSPProvider } from "@base-ui/react/csp-provider";
import { QueryClientProvider } from "@tanstack/react-query";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { Toaster } from "react-hot-toast";
import { I18nextProvider } from "react-i18next";
import { createHashRouter, RouterProvider } from "react-router";
import { App } from "./App";
import { restorePageToken } from "./auth/pageToken";
import { SessionExpiredDialog } from "./auth/SessionExpiredDialog";
import { ConfirmDialogHost } from "./components/ui/confirm-dialog";
import { TooltipProvider } from "./components/ui/tooltip";
import { i18n, initI18n } from "./i18n";
import { queryClient } from "./queryClient";
import "./styles.css";

async function startWebUi() {
  await initI18n();
  await restorePageToken();

  const root = document.getElementById("root");
  if (!root) return;
  const nonce = pageStyleNonce();
  // A data router, so that a screen can hold a navigation back (the editor's unsaved changes).
  const router = createHashRouter([
    {
      path: "*",
      element: (
        <>
          <TooltipProvider>
            <App />
          </TooltipProvider>
          <SessionExpiredDialog />
        </>
      ),
    },
  ]);

  createRoot(root).render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <I18nextProvider i18n={i18n}>
          <CSPProvider nonce={nonce}>
            <RouterProvider router={router} />
            <ConfirmDialogHost />
            <Toaster
              position="top-right"
              toastOptions={{ duration: 4000, style: { background: "#363636", color: "#fff" } }}
            />
          </CSPProvider>
        </I18nextProvider>
      </QueryClientProvider>
    </StrictMode>,
  );
}

void startWebUi();
