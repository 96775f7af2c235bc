import { Navigate, Route, Routes } from "react-router";
import { ProtectedRoute } from "./auth/ProtectedRoute";
import { HeaderProvider } from "./layout/HeaderProvider";
import { Layout } from "./layout/Layout";
import { LoginPage } from "./pages/LoginPage";
import { ProjectsPage } from "./pages/ProjectsPage";
import { lazyScreen } from "./routing/lazyScreen";
import { useUserLanguageSync } from "./useUserLanguageSync";
import { ConnectionWatchdog } from "./watchdog/ConnectionWatchdog";

// The start needs only the login, the frame and the projects (where a start with a
// stored login goes); every other screen comes from its own chunk when first opened.
const DashboardPage = lazyScreen(() => import("./pages/DashboardPage"), "DashboardPage");
const AuthCallback = lazyScreen(() => import("./auth/AuthCallback"), "AuthCallback");
const ProjectPage = lazyScreen(() => import("./pages/ProjectPage"), "ProjectPage");
const OverlayEditor = lazyScreen(() => import("./editor/OverlayEditor"), "OverlayEditor");
const TemplatesPage = lazyScreen(() => import("./pages/TemplatesPage"), "TemplatesPage");
const AssetsPage = lazyScreen(() => import("./pages/AssetsPage"), "AssetsPage");
const PlayerPage = lazyScreen(() => import("./pages/PlayerPage"), "PlayerPage");
const AlertsPage = lazyScreen(() => import("./pages/AlertsPage"), "AlertsPage");
const AlertEditor = lazyScreen(() => import("./editor/AlertEditor"), "AlertEditor");
const SettingsPage = lazyScreen(() => import("./pages/SettingsPage"), "SettingsPage");
const DesktopSettings = lazyScreen(() => import("./pages/DesktopSettings"), "DesktopSettings");
const DebugLogsPage = lazyScreen(() => import("./pages/DebugLogsPage"), "DebugLogsPage");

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
