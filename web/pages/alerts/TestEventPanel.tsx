import { Play } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/button";
import { Card, CardContent } from "../../components/ui/card";
import { useTriggerTestEvent } from "../../hooks/alerts";
import { TEST_EVENT_TYPES } from "./alertEvents";

/** Asks the backend to send Twitch test events; one at a time. */
export function TestEventPanel() {
  const { t } = useTranslation("alerts");
  const testEvent = useTriggerTestEvent();
  return (
    <Card>
      <CardContent className="flex flex-col gap-3">
        <div>
          <h2 className="flex items-center gap-2 font-semibold">
            <span className="size-2 rounded-full bg-cyan" />
            {t("twitchEventTesting")}
          </h2>
          <p className="mt-1 text-muted-foreground">{t("twitchEventTestingDesc")}</p>
        </div>
        <div className="flex flex-wrap gap-2">
          {TEST_EVENT_TYPES.map((type) => (
            <Button
              key={type}
              size="sm"
              variant="outline"
              data-testid={`test-event-${type}`}
              disabled={testEvent.isPending}
              onClick={() => testEvent.mutate(type)}
            >
              <Play />
              {t(type)}
            </Button>
          ))}
        </div>
      </CardContent>
    </Card>
  );
}
