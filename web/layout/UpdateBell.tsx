import { CircleArrowUp } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { Button } from "../components/ui/button";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import { isDesktop } from "../desktop/core";
import { useDesktopSettings } from "../desktop/useDesktopSettings";

const BUBBLE_MS = 6000;

/**
 * The header's update bell: the header's own update check, and the bell while a
 * release is on offer, with its bubble once for 6 s in the header's life.
 */
export function UpdateBell() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { updateStatus, updateVersion } = useDesktopSettings();

  const showBell = isDesktop() && updateStatus === "available";
  const [bubble, setBubble] = useState(false);
  const bubbleShown = useRef(false);
  useEffect(() => {
    if (!showBell || bubbleShown.current) return;
    bubbleShown.current = true;
    setBubble(true);
    const timer = setTimeout(() => setBubble(false), BUBBLE_MS);
    return () => {
      clearTimeout(timer);
      setBubble(false);
    };
  }, [showBell]);

  if (!showBell) return null;
  return (
    <div className="relative">
      <Tooltip>
        <TooltipTrigger
          render={
            <Button
              variant="ghost"
              size="icon"
              className="relative text-primary"
              aria-label={t("updateAvailableTitle", { version: updateVersion })}
              onClick={() => navigate("/settings?tab=about")}
            />
          }
        >
          <CircleArrowUp className="size-5" />
          <span className="absolute top-1 right-1 flex size-2">
            <span className="absolute inline-flex size-full animate-ping rounded-full bg-red-500 opacity-75" />
            <span className="relative inline-flex size-2 rounded-full bg-red-500" />
          </span>
        </TooltipTrigger>
        <TooltipContent side="bottom">{t("updateAvailableTitle", { version: updateVersion })}</TooltipContent>
      </Tooltip>
      {bubble && (
        <div className="absolute top-full right-0 z-30 mt-2 rounded-lg bg-primary px-3 py-2 text-xs font-medium whitespace-nowrap text-primary-foreground shadow-lg">
          <span className="absolute -top-1 right-3 size-2 rotate-45 bg-primary" />
          {t("updateAvailableBubble", { version: updateVersion })}
        </div>
      )}
    </div>
  );
}
