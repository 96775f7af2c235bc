import { ClipboardCopy, RotateCw, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { API_LOG_KEY, EDITOR_LOG_KEY, LOGIN_LOG_KEY, readRing } from "../api/logRing";
import { TOKEN_MARKER } from "../auth/session";
import { readPageToken } from "../auth/pageToken";
import { Button } from "../components/ui/button";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import { PageContainer } from "../layout/PageContainer";

export const REFRESH_MS = 2000;
const STORAGE_KEYS = ["token", "twitch_username", "email", "twitch_avatar_url", "user"] as const;

function copy(text: string) {
  navigator.clipboard?.writeText(text).catch(() => undefined);
}

export function buildCopyAllText(oauth: string[], api: string[], editor: string[]): string {
  return ["=== OAuth Logs ===", ...oauth, "=== API Logs ===", ...api, "=== Editor / Asset Logs ===", ...editor].join(
    "\n",
  );
}

function LogLine({ line }: { line: string }) {
  const { t } = useTranslation("common");
  return (
    <div className="group flex items-start gap-2">
      <span className="flex-1 break-all">{line}</span>
      <Tooltip>
        <TooltipTrigger
          render={
            <button
              type="button"
              aria-label={t("copy")}
              className="shrink-0 cursor-pointer text-muted-foreground opacity-0 group-hover:opacity-100 hover:text-foreground"
              onClick={() => copy(line)}
            />
          }
        >
          <ClipboardCopy className="size-3" />
        </TooltipTrigger>
        <TooltipContent>{t("copy")}</TooltipContent>
      </Tooltip>
    </div>
  );
}

function LogCard({ title, lines, empty }: { title: string; lines: string[]; empty: string }) {
  return (
    <div className="card p-4">
      <h2 className="mb-3 text-sm font-semibold text-primary">{`${title} (${lines.length})`}</h2>
      <div className="max-h-[35vh] space-y-1 overflow-y-auto rounded-md bg-muted/50 p-3 font-mono text-xs">
        {lines.length === 0 ? (
          <div className="text-muted-foreground">{empty}</div>
        ) : (
          lines.map((line, i) => <LogLine key={i} line={line} />)
        )}
      </div>
    </div>
  );
}

export function DebugLogsPage() {
  const [oauth, setOauth] = useState<string[]>([]);
  const [api, setApi] = useState<string[]>([]);
  const [editor, setEditor] = useState<string[]>([]);

  const refresh = useCallback(() => {
    setOauth(readRing(LOGIN_LOG_KEY));
    setApi(readRing(API_LOG_KEY));
    setEditor(readRing(EDITOR_LOG_KEY));
  }, []);

  useEffect(() => {
    refresh();
    const timer = setInterval(refresh, REFRESH_MS);
    return () => clearInterval(timer);
  }, [refresh]);

  const clearAll = () => {
    for (const key of [LOGIN_LOG_KEY, API_LOG_KEY, EDITOR_LOG_KEY]) localStorage.removeItem(key);
    refresh();
  };

  return (
    <PageContainer
      title="Debug Logs"
      description="OAuth, API and Editor logs for debugging."
      breadcrumbs={[{ label: "Debug Logs" }]}
      className="pb-24"
      actions={
        <>
          <Button variant="ghost" size="sm" onClick={clearAll}>
            <Trash2 />
            Clear All
          </Button>
          <Button variant="ghost" size="sm" onClick={() => copy(buildCopyAllText(oauth, api, editor))}>
            <ClipboardCopy />
            Copy All
          </Button>
          <Button variant="ghost" size="sm" onClick={refresh}>
            <RotateCw />
            Refresh
          </Button>
        </>
      }
    >
      <div className="grid grid-cols-1 gap-6 lg:grid-cols-2">
        <LogCard title="OAuth / Login Logs" lines={oauth} empty="No logs yet." />
        <LogCard title="API Logs" lines={api} empty="No logs yet." />
      </div>
      <LogCard
        title="Editor / Asset Logs"
        lines={editor}
        empty="No logs yet. Open an overlay or alert editor to generate logs."
      />
      <div className="card p-4">
        <h2 className="mb-3 text-sm font-semibold text-primary">localStorage</h2>
        <div className="space-y-1 font-mono text-xs">
          {STORAGE_KEYS.map((key) => {
            const value = key === "token" ? readPageToken() : localStorage.getItem(key);
            return (
              <div key={key} className="flex gap-2">
                <span className="shrink-0 text-muted-foreground">{key}:</span>
                {value === null ? (
                  <span className="text-red-400">null</span>
                ) : (
                  <span className="break-all text-green-400">{key === "token" ? TOKEN_MARKER : value}</span>
                )}
              </div>
            );
          })}
        </div>
      </div>
    </PageContainer>
  );
}
