import { Navigate, Route, Routes } from "react-router";
import { AuthCallback } from "./auth/AuthCallback";
import { ProtectedRoute } from "./auth/ProtectedRoute";
import { AlertEditor } from "./editor/AlertEditor";
import { OverlayEditor } from "./editor/OverlayEditor";
import { HeaderProvider } from "./layout/HeaderProvider";
import { Layout } from "./layout/Layout";
import { AlertsPage } from "./pages/AlertsPage";
import { AssetsPage } from "./pages/AssetsPage";
import { DashboardPage } from "./pages/DashboardPage";
import { DebugLogsPage } from "./pages/DebugLogsPage";
import { DesktopSettings } from "./pages/DesktopSettings";
import { LoginPage } from "./pages/LoginPage";
import { PlayerPage } from "./pages/PlayerPage";
import { ProjectPage } from "./pages/ProjectPage";
import { ProjectsPage } from "./pages/ProjectsPage";
import { SettingsPage } from "./pages/SettingsPage";
import { TemplatesPage } from "./pages/TemplatesPage";
import { useUserLanguageSync } from "./useUserLanguageSync";
import { ConnectionWatchdog } from "./watchdog/ConnectionWatchdog";

// Deliberately no catch-all route: an unknown address shows no screen.
export function AppRoutes() {
  useUserLanguageSync();
  return (
    <>
      <ConnectionWatchdog />
      <Routes>
        <Route path="/login" element={<LoginPage />} />
        <Route path="/register" element={<Navigate to="/login" replace />} />
        <Route path="/auth/callback" element={<AuthCallback />} />
        <Route
          path="/"
          element={
            <ProtectedRoute>
              <HeaderProvider>
                <Layout />
              </HeaderProvider>
            </ProtectedRoute>
          }
        >
          <Route index element={<DashboardPage />} />
          <Route path="projects" element={<ProjectsPage />} />
          <Route path="projects/:id" element={<ProjectPage />} />
          <Route path="overlay/new" element={<OverlayEditor />} />
          <Route path="overlay/:id/edit" element={<OverlayEditor />} />
          <Route path="templates" element={<TemplatesPage />} />
          <Route path="assets" element={<AssetsPage />} />
          <Route path="player" element={<PlayerPage />} />
          <Route path="alerts" element={<AlertsPage />} />
          <Route path="alerts/new" element={<AlertEditor />} />
          <Route path="alerts/:id/edit" element={<AlertEditor />} />
          <Route path="settings" element={<SettingsPage />} />
          <Route path="desktop-settings" element={<DesktopSettings />} />
          <Route path="debug-logs" element={<DebugLogsPage />} />
        </Route>
      </Routes>
    </>
  );
}
