import { useEffect } from "react";
import { useCurrentUser } from "./auth/useCurrentUser";
import { i18n } from "./i18n";

/**
 * Keeps the interface language on the signed-in user's language when that record
 * changes. Only the record's language triggers it: a language chosen elsewhere (the
 * settings page) stays until the record says otherwise.
 */
export function useUserLanguageSync() {
  const { data: user } = useCurrentUser();
  const language = user?.language;
  useEffect(() => {
    if (language && language !== i18n.language) void i18n.changeLanguage(language);
  }, [language]);
}
