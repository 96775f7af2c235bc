import logoUrl from "../assets/logo";
import { useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { API_LOG_KEY, LOGIN_LOG_KEY, readRing } from "../api/logRing";
import { runDesktopLogin, type LoginStatus } from "../auth/desktopLogin";
import { readPageToken } from "../auth/pageToken";
import { appendLoginLog, TOKEN_MARKER } from "../auth/session";
import { Spinner } from "../components/Spinner";
import { buttonVariants } from "../components/ui/button";
import { mergeClasses } from "../components/ui/mergeClasses";
import { isDesktop } from "../desktop/core";

function TwitchGlyph({ className }: { className?: string }) {
  return (
    <svg viewBox="0 0 24 24" fill="currentColor" aria-hidden className={className}>
      <path d="M11.571 4.714h1.715v5.143H11.57zm4.715 0H18v5.143h-1.714zM6 0 1.714 4.286v15.428h5.143V24l4.286-4.286h3.428L22.286 12V0zm14.571 11.143-3.428 3.428h-3.429l-3 3v-3H6.857V1.714h13.714z" />
    </svg>
  );
}

export function LoginPage() {
  const { t, i18n } = useTranslation("auth");
  const navigate = useNavigate();
  const desktop = isDesktop();
  const [status, setStatus] = useState<LoginStatus>("idle");
  const [message, setMessage] = useState("");
  const [hasToken, setHasToken] = useState(() => !!readPageToken());
  const [logs, setLogs] = useState<string[]>(() => readRing(LOGIN_LOG_KEY));
  const [logoShown, setLogoShown] = useState(false);

  const log = (line: string) => {
    appendLoginLog(line);
    setLogs(readRing(LOGIN_LOG_KEY));
  };

  const onLogin = (event: MouseEvent) => {
    if (!desktop) return;
    event.preventDefault();
    void runDesktopLogin({
      t: (key) => t(key),
      language: i18n.resolvedLanguage ?? i18n.language,
      setStatus,
      setMessage,
      refreshToken: () => setHasToken(!!readPageToken()),
      log,
      navigate: (path) => void navigate(path),
      reload: () => window.location.reload(),
    });
  };

  const apiLogs = desktop ? readRing(API_LOG_KEY) : [];

  const clearLogs = () => {
    localStorage.removeItem(LOGIN_LOG_KEY);
    setLogs([]);
  };
  const copyLogs = () => {
    navigator.clipboard?.writeText([...logs, "--- API ---", ...apiLogs].join("\n")).catch(() => undefined);
  };

  return (
    <div className="relative flex min-h-screen items-center justify-center overflow-hidden bg-background p-6">
      <div className="pointer-events-none absolute -top-32 -left-32 size-96 rounded-full bg-primary/20 blur-3xl" />
      <div className="pointer-events-none absolute -right-32 -bottom-32 size-96 rounded-full bg-lime/10 blur-3xl" />
      <div className="pointer-events-none absolute top-1/2 left-1/2 size-80 -translate-x-1/2 -translate-y-1/2 rounded-full bg-cyan/10 blur-3xl" />

      <div className="relative flex w-full max-w-sm flex-col items-center gap-6 text-center">
        <div className="flex flex-col items-center gap-3">
          {/* the glow comes with the picture: before it has loaded it would ring an empty disc */}
          <img
            src={logoUrl}
            alt="Brevalon"
            onLoad={() => setLogoShown(true)}
            className={mergeClasses(
              "size-28 rounded-full transition-opacity duration-300",
              logoShown ? "shadow-[0_0_24px_hsl(168_76%_42%/0.5)]" : "opacity-0",
            )}
          />
          <h1 className="bg-linear-to-r from-primary via-cyan to-lime bg-clip-text text-5xl font-bold text-transparent">
            Brevalon
          </h1>
          <p className="text-muted-foreground">{t("overlayEditor")}</p>
        </div>

        <p className="text-sm text-muted-foreground">{t("connectTwitch")}</p>

        {status === "polling" && (
          <div className="flex w-full flex-col items-center gap-2 rounded-xl border border-primary/30 bg-primary/10 p-4">
            <Spinner className="size-6" />
            <p className="text-sm">{message || t("waitingForLogin")}</p>
            <p className="text-xs text-muted-foreground">{t("dontCloseBrowser")}</p>
          </div>
        )}
        {status === "success" && (
          <div className="w-full rounded-xl border border-green-500/30 bg-green-500/10 p-4 text-sm text-green-400">
            {message || t("loginSuccess")}
          </div>
        )}
        {status === "idle" && (
          <div className="flex w-full flex-col gap-3">
            {message && <p className="text-sm text-destructive">{message}</p>}
            <a
              href="/api/twitch/auth"
              onClick={onLogin}
              className={mergeClasses(
                buttonVariants(),
                "h-11 w-full bg-linear-to-r from-primary to-cyan text-base shadow-[0_0_16px_hsl(168_76%_42%/0.4)]",
              )}
            >
              <TwitchGlyph className="size-5!" />
              {t("loginWithTwitch")}
            </a>
          </div>
        )}

        {desktop && (
          <div className="w-full space-y-2 rounded-lg border bg-card/50 p-3 text-left font-mono text-[11px]">
            <div>
              {t("status")}: <span className="text-primary">{status}</span>
            </div>
            <div>
              {t("localStorageToken")}{" "}
              {hasToken ? <span className="text-green-400">{TOKEN_MARKER}</span> : <span className="text-red-400">null</span>}
            </div>
            <div className="max-h-64 overflow-y-auto" data-testid="login-log">
              {logs.map((line, i) => (
                <div key={i} className="break-all">
                  {line}
                </div>
              ))}
            </div>
            <div className="text-muted-foreground">{t("apiLogs")}</div>
            <div className="max-h-32 overflow-y-auto">
              {apiLogs.map((line, i) => (
                <div key={i} className="break-all">
                  {line}
                </div>
              ))}
            </div>
            <div className="flex gap-3">
              <button type="button" className="cursor-pointer text-primary hover:underline" onClick={clearLogs}>
                {t("clearLogs")}
              </button>
              <button type="button" className="cursor-pointer text-primary hover:underline" onClick={copyLogs}>
                {t("copyToClipboard")}
              </button>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
