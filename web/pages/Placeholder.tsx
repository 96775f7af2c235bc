import { useTranslation } from "react-i18next";
import { PageContainer } from "../layout/PageContainer";

/** Stands in for a screen that is not built yet; keeps the route table complete. */
export function Placeholder({ ns, titleKey = "title", descriptionKey }: { ns: string; titleKey?: string; descriptionKey?: string }) {
  const { t } = useTranslation(ns);
  const title = t(titleKey);
  return (
    <PageContainer title={title} description={descriptionKey ? t(descriptionKey) : undefined} breadcrumbs={[{ label: title }]} />
  );
}
