import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useCurrentUser } from "./auth/useCurrentUser";

/** Keeps the interface language on the signed-in user's language when that record changes. */
export function useUserLanguageSync() {
  const { data: user } = useCurrentUser();
  const { i18n } = useTranslation();
  const language = user?.language;
  useEffect(() => {
    if (language && language !== i18n.language) void i18n.changeLanguage(language);
    // only the record's language triggers this (the instance never changes), not changes made elsewhere
  }, [language, i18n]);
}
