// A group's events as the Events tab shows them: the record, the category
// labels, the start sent at creation and the order of the list.
import type { GroupEvent } from '../../generated/groups.records';
import { formatDateTime } from '../../shell/i18n/time';
import { tr } from '../../shell/i18n/tr';

export const EVENT_CATEGORIES = [
  ['meetup', 'Rencontre'],
  ['tournament', 'Tournoi'],
  ['watch-party', 'Watch-party'],
  ['stream', 'Stream'],
  ['association', 'Association'],
] as const;
export type EventCategory = (typeof EVENT_CATEGORIES)[number][0];
const CATEGORY_LABEL = Object.fromEntries(EVENT_CATEGORIES) as Record<EventCategory, string>;
/** A category's label in the interface language; an unknown one reads as a meetup. */
export function eventCategoryLabel(c: string): string {
  const known = c in CATEGORY_LABEL ? (c as EventCategory) : 'meetup';
  return tr(`groupEvents.category.${known}`, CATEGORY_LABEL[known]);
}

export const ANSWERS = [
  ['accepted', 'Je viens'],
  ['maybe', 'Peut-être'],
  ['declined', 'Non'],
] as const;

// An event as the tab shows it: the decoded record (a blank description or
// place already reads as none, an unknown category as a meetup).
export type { GroupEvent };

/** Events in the order of their start text. */
export const sortEvents = (events: readonly GroupEvent[]) => [...events].sort((a, b) => (a.startAt < b.startAt ? -1 : a.startAt > b.startAt ? 1 : 0));

/** One event replaced by its newer copy, or added; the list stays in order. */
export const upsertEvent = (events: readonly GroupEvent[], e: GroupEvent) => sortEvents([...events.filter((x) => x.id !== e.id), e]);

/**
 * The start sent at creation. The form holds a local date and time; one typed
 * to the minute gets ":00". The server keeps the time as UTC, so the local
 * time is sent converted, and every member sees the hour that was typed in
 * their own time zone.
 */
export function startAtArg(local: string): string | null {
  const text = local.trim();
  if (!text) return null;
  const full = text.length === 16 ? `${text}:00` : text;
  const at = new Date(full);
  if (Number.isNaN(at.getTime())) return null;
  return `${at.toISOString().slice(0, 19)}Z`;
}

/** A start text of the server ("…Z") as a date, or null. */
export function parseStart(text: string): Date | null {
  if (!text) return null;
  const at = new Date(/[zZ]|[+-]\d\d:?\d\d$/.test(text) ? text : `${text.replace(' ', 'T')}Z`);
  return Number.isNaN(at.getTime()) ? null : at;
}

/** Short weekday, day, short month, hour and minute in the interface language. */
export function eventWhen(text: string): string {
  const at = parseStart(text);
  return at ? formatDateTime(at, { weekday: 'short', day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' }) : text;
}
