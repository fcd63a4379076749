// The calendar's rules that need no screen: the entry record, the month
// grid, the day keys, the place filter and the same-day reminders.
import type { CalendarEntry } from '../../generated/groups.records';
import { inGeoscopeWithLocation, type GeoScope } from '../../shell/geoscope';
import { cutText } from '../../shell/toasts';
import { parseStart } from '../events/logic';
import { formatTime } from '../../shell/i18n/time';
import { tr } from '../../shell/i18n/tr';

export const CATEGORIES = ['tournament', 'watch-party', 'meetup', 'association', 'stream'] as const;
export type CalendarCategory = (typeof CATEGORIES)[number];
/** Label keys under `calendar.` and their French texts. */
export const CATEGORY_TEXT: Record<CalendarCategory, [string, string]> = {
  tournament: ['catTournament', 'Tournoi'],
  'watch-party': ['catWatchParty', 'Watch Party'],
  meetup: ['catMeetup', 'Meetup'],
  association: ['catAssociation', 'Association'],
  stream: ['catStream', 'Stream'],
};
export const CATEGORY_COLOUR: Record<CalendarCategory, string> = {
  tournament: 'var(--color-accent, #00ff9d)',
  association: 'var(--color-accent, #00ff9d)',
  'watch-party': 'var(--color-warning, #f59e0b)',
  meetup: '#a78bfa',
  stream: 'var(--color-danger, #ef4444)',
};
export const calendarCategory = (c: string): CalendarCategory => (CATEGORIES as readonly string[]).includes(c) ? (c as CalendarCategory) : 'meetup';

export type Rsvp = 'yes' | 'maybe' | 'no';

export type CalendarEvent = Omit<CalendarEntry, 'category'> & { category: CalendarCategory };

/** An agenda entry as the calendar shows it: its category narrowed to the calendar's (an unknown one reads as a
 *  meetup); the back end answers none for a blank text. */
export const calendarEventFromRow = (r: CalendarEntry): CalendarEvent => ({ ...r, category: calendarCategory(r.category) });

/** The group event behind a calendar id ("ge-12" is event 12), or null. */
export function groupEventId(id: string): number | null {
  const m = /^ge-(\d+)$/.exec(id);
  return m ? Number(m[1]) : null;
}
/** The group event answer of a calendar answer. */
export const GROUP_ANSWER: Record<Rsvp, 'accepted' | 'maybe' | 'declined'> = { yes: 'accepted', maybe: 'maybe', no: 'declined' };

const pad = (v: number) => String(v).padStart(2, '0');
/** The local day of a date as year-month-day, months from 1. */
export const dayKey = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
export const startOf = (e: CalendarEvent) => parseStart(e.startsAt);

/** The 42 days shown for a month: six weeks from the Monday on or before the 1st. */
export function monthGrid(year: number, month: number): Date[] {
  const first = new Date(year, month, 1);
  const back = (first.getDay() + 6) % 7;
  return Array.from({ length: 42 }, (_, i) => new Date(year, month, 1 - back + i));
}

/** Events by local day, each day in start order; entries without a start are left out. */
export function eventsByDay(events: readonly CalendarEvent[]): Map<string, CalendarEvent[]> {
  const out = new Map<string, CalendarEvent[]>();
  for (const e of events) {
    const at = startOf(e);
    if (!at) continue;
    const key = dayKey(at);
    out.set(key, [...(out.get(key) ?? []), e]);
  }
  for (const list of out.values()) list.sort((a, b) => (startOf(a)?.getTime() ?? 0) - (startOf(b)?.getTime() ?? 0));
  return out;
}

/** Up to three distinct categories of a day, and how many more there are. */
export function dayDots(events: readonly CalendarEvent[]): { dots: CalendarCategory[]; more: number } {
  const distinct = Array.from(new Set(events.map((e) => e.category)));
  return { dots: distinct.slice(0, 3), more: Math.max(0, distinct.length - 3) };
}

export type ListFilter = 'all' | 'mine' | 'association';

/** The list: events in the place scope, in start order. */
export function inScope(events: readonly CalendarEvent[], scope: GeoScope): CalendarEvent[] {
  return events.filter((e) => inGeoscopeWithLocation(e, scope)).sort((a, b) => (startOf(a)?.getTime() ?? 0) - (startOf(b)?.getTime() ?? 0));
}

export function applyFilter(events: readonly CalendarEvent[], filter: ListFilter, rsvp: Record<string, Rsvp>): CalendarEvent[] {
  if (filter === 'mine') return events.filter((e) => !!rsvp[e.id]);
  if (filter === 'association') return events.filter((e) => e.category === 'association');
  return [...events];
}

export interface ReminderMemory { day: string; ids: string[] }

/** The memory read for today: a stored day other than today reads as empty. */
export function memoryFor(stored: unknown, today: string): ReminderMemory {
  const m = stored as Partial<ReminderMemory> | null;
  if (!m || m.day !== today || !Array.isArray(m.ids)) return { day: today, ids: [] };
  return { day: today, ids: m.ids.filter((x): x is string => typeof x === 'string') };
}

/** The events of today not reminded yet, and the memory once they are. */
export function dueReminders(events: readonly CalendarEvent[], memory: ReminderMemory, now: Date): { due: CalendarEvent[]; memory: ReminderMemory } {
  const today = dayKey(now);
  const seen = new Set(memory.day === today ? memory.ids : []);
  const due = events.filter((e) => {
    const at = startOf(e);
    return !!at && dayKey(at) === today && !seen.has(e.id);
  });
  return { due, memory: { day: today, ids: [...seen, ...due.map((e) => e.id)] } };
}

export const reminderTitle = (title: string) => tr('groupEvents.reminderTitle', "Aujourd'hui : {{title}}", { title: cutText(title, 80) });
export const hourMinute = (d: Date) => formatTime(d);
