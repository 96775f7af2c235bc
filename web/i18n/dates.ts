import { useTranslation } from "react-i18next";

function parse(value: string | null | undefined): Date | null {
  if (!value) return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

/**
 * A date-time text from the backend as a local date in the interface's language (not the
 * browser's); text that is no date comes back as it was.
 */
export function formatDate(value: string | null | undefined, language: string, timeZone?: string): string {
  const date = parse(value);
  return date ? date.toLocaleDateString(language, { dateStyle: "medium", timeZone }) : (value ?? "");
}

/** The same with the time of day, for records changed several times a day. */
export function formatDateTime(value: string | null | undefined, language: string, timeZone?: string): string {
  const date = parse(value);
  return date ? date.toLocaleString(language, { dateStyle: "medium", timeStyle: "short", timeZone }) : (value ?? "");
}

/** Both formatters bound to the interface's current language. */
export function useDateFormat() {
  const { i18n } = useTranslation();
  const language = i18n.resolvedLanguage ?? i18n.language ?? "de";
  return {
    date: (value: string | null | undefined) => formatDate(value, language),
    dateTime: (value: string | null | undefined) => formatDateTime(value, language),
  };
}
