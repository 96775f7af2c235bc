import { useEffect, useRef } from "react";
import { useLocation, useNavigate } from "react-router";
import { AppRoutes } from "./AppRoutes";
import { writePageToken } from "./auth/pageToken";
import { getToken } from "./desktop/commands";
import { splashFirstRender } from "./splash/splashFade";

/** Fragments from which a start with a stored token goes on to the projects. */
export const START_REDIRECT_FRAGMENTS = ["#", "#/", "#/login"];

export function shouldStartRedirect(token: string | null | undefined, fragment: string, redirected: boolean): boolean {
  return !!token && !redirected && START_REDIRECT_FRAGMENTS.includes(fragment || "#");
}

export function App() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const redirected = useRef(false);

  // Follow the native token on every route change; redirect once from the start routes.
  useEffect(() => {
    getToken().then(
      (token) => {
        if (token) writePageToken(token);
        if (shouldStartRedirect(token, window.location.hash, redirected.current)) {
          redirected.current = true;
          void navigate("/projects", { replace: true });
        }
      },
      (error) => console.error("[DEBUG] get_token error:", error),
    );
  }, [pathname, navigate]);

  // The check's code is not needed to draw the first screen.
  useEffect(() => {
    import("./desktop/updateFlow").then(
      ({ runStartupUpdateCheck }) => runStartupUpdateCheck(),
      (error: unknown) => console.error("Startup update check failed:", error),
    );
  }, []);

  // After the children's effects: a screen still loading its code has registered by now.
  useEffect(() => splashFirstRender(), []);

  return (
    <div className="min-h-screen bg-background">
      <AppRoutes />
    </div>
  );
}
