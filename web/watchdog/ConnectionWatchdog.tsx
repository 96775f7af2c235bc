import logoUrl from "../assets/logo";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { getApiBaseUrl } from "../api/client";
import { fetchStatus } from "../desktop/http";

export const HEALTH_INTERVAL_MS = 10_000;
export const QUOTE_INTERVAL_MS = 2_500;
export const DOTS_INTERVAL_MS = 500;

/** One health request: true for a 2xx reply, false for anything else. */
export async function checkHealth(): Promise<boolean> {
  try {
    // Only the status counts: the body is let go unread at once.
    const status = await fetchStatus(`${getApiBaseUrl()}/health`);
    return status >= 200 && status <= 299;
  } catch {
    return false;
  }
}

export const nextDots = (dots: string) => (dots.length >= 3 ? "." : dots + ".");

/**
 * The quote with the growing dots in place of its own trailing "..." (the dots would
 * otherwise follow them: "Arming alerts...."). A quote without an ellipsis at its end
 * stands as it is.
 */
export function quoteWithDots(quote: string, dots: string): string {
  const bare = quote.replace(/(\.\.\.|…)$/, "");
  return bare === quote ? quote : bare + dots;
}

export function ConnectionWatchdog() {
  const { t } = useTranslation("boot");
  const [lost, setLost] = useState(false);
  const [quoteIndex, setQuoteIndex] = useState(0);
  const [dots, setDots] = useState(".");

  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The schedule starts over whenever `lost` flips: one check at once, then every 10 s.
  // Checks are not serialised; whichever answer arrives last wins.
  useEffect(() => {
    const run = () => {
      void checkHealth().then((healthy) => {
        if (!mounted.current) return;
        // The main window loads hidden behind the splash, also while the backend is
        // still away: a loss counts only once the page is seen, and showing the
        // window checks at once, so it never opens on a stale cover.
        if (!healthy && document.visibilityState === "hidden") return;
        setLost(!healthy);
      });
    };
    run();
    const timer = setInterval(run, HEALTH_INTERVAL_MS);
    const onVisibility = () => {
      if (document.visibilityState === "visible") run();
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [lost]);

  useEffect(() => {
    if (!lost) return;
    const quotes = setInterval(() => setQuoteIndex((i) => i + 1), QUOTE_INTERVAL_MS);
    const dotTimer = setInterval(() => setDots(nextDots), DOTS_INTERVAL_MS);
    return () => {
      clearInterval(quotes);
      clearInterval(dotTimer);
    };
  }, [lost]);

  if (!lost) return null;

  const list = t("loadingQuotes", { returnObjects: true });
  const quotes = Array.isArray(list) ? (list as string[]) : [];
  const quote = quotes.length > 0 ? quotes[quoteIndex % quotes.length] : "";

  return (
    <div
      data-testid="connection-cover"
      className="fixed inset-0 z-[9999] flex animate-fade-in flex-col items-center justify-center bg-[#0f0e0d] select-none"
    >
      <div className="mb-8 flex items-center gap-3">
        <img src={logoUrl} alt="Brevalon" className="size-12" />
        <div className="text-3xl font-bold tracking-tight">
          <span className="text-white">Breva</span>
          <span className="text-[hsl(168,76%,42%)]">lon</span>
        </div>
      </div>
      <div className="relative mb-6 size-10">
        <div className="absolute inset-0 rounded-full border-2 border-white/10" />
        <div className="absolute inset-0 animate-spin rounded-full border-2 border-transparent border-t-[hsl(168,76%,42%)]" />
      </div>
      <p key={quoteIndex} className="h-6 animate-[fadeIn_0.4s_ease-in-out] text-center text-sm text-white/60">
        {quoteWithDots(quote, dots)}
      </p>
      <p className="mt-8 text-xs text-white/30">{t("connectionLost")}</p>
    </div>
  );
}
