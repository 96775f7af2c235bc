import type { AlertTemplate } from "../../hooks/alerts";

export interface AlertEventType {
  value: string;
  /** Has a filter chip on the alerts page. */
  chip: boolean;
  /** Has a Twitch test button. */
  test: boolean;
  /** Badge: a 20 % tint of the colour with a lighter shade of it as text. */
  badge: string;
}

/** Every event an alert can answer, in the order of the editor's list; labels are the values' keys in "alerts". */
export const ALERT_EVENT_TYPES: readonly AlertEventType[] = [
  { value: "follow", chip: true, test: true, badge: "bg-blue-500/20 text-blue-300" },
  { value: "subscription", chip: true, test: true, badge: "bg-purple-500/20 text-purple-300" },
  { value: "raid", chip: true, test: true, badge: "bg-orange-500/20 text-orange-300" },
  { value: "cheer", chip: true, test: true, badge: "bg-yellow-500/20 text-yellow-300" },
  { value: "donation", chip: true, test: false, badge: "bg-green-500/20 text-green-300" },
  { value: "gift", chip: true, test: true, badge: "bg-pink-500/20 text-pink-300" },
  { value: "host", chip: true, test: false, badge: "bg-cyan-500/20 text-cyan-300" },
  { value: "message", chip: false, test: false, badge: "bg-gray-500/20 text-gray-300" },
];

const GRAY_BADGE = "bg-gray-500/20 text-gray-300";

/** The test buttons run in their own order, not the table's. */
export const TEST_EVENT_TYPES = ["follow", "subscription", "cheer", "raid", "gift"] as const;

export const FILTER_CHIPS: readonly string[] = ["all", ...ALERT_EVENT_TYPES.filter((e) => e.chip).map((e) => e.value)];

export function eventBadgeClass(eventType: string): string {
  return ALERT_EVENT_TYPES.find((e) => e.value === eventType)?.badge ?? GRAY_BADGE;
}

export function isKnownEventType(eventType: string): boolean {
  return ALERT_EVENT_TYPES.some((e) => e.value === eventType);
}

/** The templates a chip lets through; "all" lets every one through. */
export function filterAlerts(templates: readonly AlertTemplate[], filter: string): AlertTemplate[] {
  return filter === "all" ? [...templates] : templates.filter((a) => a.eventType === filter);
}
