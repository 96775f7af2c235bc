import { Download, ExternalLink } from "lucide-react";
import { useTranslation } from "react-i18next";
import { buttonVariants } from "../../components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/card";
import { isDesktop } from "../../desktop/core";
import { APP_VERSION } from "../../desktop/updateFlow";
import { UpdateBlock, type UpdateBlockProps } from "./UpdateBlock";

/** The update state and actions its update block shows. */
export type AboutTabProps = Omit<UpdateBlockProps, "layout">;

export function AboutTab(props: AboutTabProps) {
  const { t } = useTranslation("settings");
  const desktop = isDesktop();

  return (
    <div className="flex flex-col gap-4">
      <Card>
        <CardHeader>
          <CardTitle>{t("aboutBrevalon")}</CardTitle>
        </CardHeader>
        <CardContent className="flex flex-col gap-4">
          {desktop && (
            <div className="flex items-center justify-between text-sm">
              <span className="text-muted-foreground">{t("version")}</span>
              <span className="font-mono">{APP_VERSION}</span>
            </div>
          )}
          <div className="flex flex-col gap-2 border-t pt-4">
            <div className="text-sm font-medium">{t("creditsAndLinks")}</div>
            <div>
              <a
                href={__BREVALON_BACKEND_URL__}
                target="_blank"
                rel="noopener noreferrer"
                className={buttonVariants({ variant: "outline", size: "sm" })}
              >
                <ExternalLink />
                {t("website")}
              </a>
            </div>
          </div>
        </CardContent>
      </Card>
      {desktop && (
        <Card>
          <CardHeader>
            <CardTitle className="flex items-center gap-2">
              <Download className="size-4 text-primary" />
              {t("appUpdates")}
            </CardTitle>
          </CardHeader>
          <CardContent>
            <UpdateBlock layout="about" {...props} />
          </CardContent>
        </Card>
      )}
    </div>
  );
}
