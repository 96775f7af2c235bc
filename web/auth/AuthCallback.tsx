import { useContext, useEffect } from "react";
import { getI18n, I18nContext } from "react-i18next";
import { useNavigate, useSearchParams } from "react-router";
import { authApi } from "../api/endpoints";
import { Spinner } from "../components/Spinner";

export function AuthCallback() {
  const navigate = useNavigate();
  // The instance itself, which stays the same when the language changes.
  const i18n = useContext(I18nContext)?.i18n ?? getI18n();
  const [params] = useSearchParams();
  const twitchUsername = params.get("twitch_username");

  useEffect(() => {
    let mounted = true;
    authApi.getCurrentUser().then(
      ({ data }) => {
        if (!mounted) return;
        // A record without a language would switch the interface to German.
        const language = data.user.language || i18n?.resolvedLanguage || i18n?.language;
        localStorage.setItem("user", JSON.stringify({ ...data.user, language }));
        if (twitchUsername !== null) localStorage.setItem("twitch_username", twitchUsername);
        void navigate("/projects", { replace: true });
      },
      () => {
        if (mounted) void navigate("/login", { replace: true });
      },
    );
    return () => {
      mounted = false;
    };
    // Runs once: leaving the route unmounts this screen.
  }, [navigate, twitchUsername, i18n]);

  return (
    <div className="flex min-h-screen flex-col items-center justify-center gap-4">
      <Spinner className="size-12" />
      <p className="text-muted-foreground">Logging in with Twitch...</p>
    </div>
  );
}
