import { describe, expect, it } from 'vitest';
import type { CalendarEntry } from '../../generated/groups.records';
import { calendarEntry } from '../testing';
import { applyFilter, calendarEventFromRow, dayDots, dayKey, dueReminders, groupEventId, inScope, memoryFor, monthGrid, reminderTitle } from './logic';

const at = (y: number, m: number, d: number, h = 12) => new Date(y, m, d, h, 0, 0);
const entry = (id: string, start: Date, extra: Partial<CalendarEntry> = {}) =>
  calendarEventFromRow(calendarEntry({ id, title: id, startsAt: `${start.toISOString().slice(0, 19)}Z`, location: 'En ligne', category: 'meetup', ...extra }));

describe('calendar entries', () => {
  it('reads an unknown category as meetup and names the group event behind an id', () => {
    expect(calendarEventFromRow(calendarEntry({ id: 'ge-4', category: 'concert' })).category).toBe('meetup');
    expect(calendarEventFromRow(calendarEntry({ id: 'wp-4', category: 'watch-party', city: 'Lyon' }))).toMatchObject({ category: 'watch-party', city: 'Lyon' });
    expect(groupEventId('ge-42')).toBe(42);
    expect(groupEventId('wp-42')).toBeNull();
  });

  it('lays a month starting on a Sunday out from the Monday before: six days of the previous month first', () => {
    const days = monthGrid(2025, 5); // June 2025 starts on a Sunday
    expect(days).toHaveLength(42);
    expect(days.slice(0, 7).map((d) => [d.getMonth(), d.getDate()])).toEqual([[4, 26], [4, 27], [4, 28], [4, 29], [4, 30], [4, 31], [5, 1]]);
    expect(days[0].getDay()).toBe(1);
  });

  it('shows three category dots and counts the others', () => {
    const list = ['tournament', 'stream', 'meetup', 'association'].map((c, i) => entry(`e${i}`, at(2025, 5, 1), { category: c }));
    expect(dayDots(list)).toEqual({ dots: ['tournament', 'stream', 'meetup'], more: 1 });
  });

  it('matches a city scope without case, accents or trailing blanks', () => {
    const events = [entry('a', at(2025, 5, 2), { city: 'saint-etienne ' }), entry('b', at(2025, 5, 1), { city: 'Lyon' }), entry('c', at(2025, 5, 3), { location: 'Stade de Saint-Étienne' })];
    expect(inScope(events, { kind: 'city', city: 'Saint-Étienne', country: null }).map((e) => e.id)).toEqual(['a', 'c']);
    expect(inScope(events, { kind: 'world', city: null, country: null }).map((e) => e.id)).toEqual(['b', 'a', 'c']);
  });

  it('filters on answers and on associations', () => {
    const events = [entry('a', at(2025, 5, 1)), entry('b', at(2025, 5, 2), { category: 'association' })];
    expect(applyFilter(events, 'mine', { a: 'maybe' }).map((e) => e.id)).toEqual(['a']);
    expect(applyFilter(events, 'association', {}).map((e) => e.id)).toEqual(['b']);
  });
});

describe('same-day reminders', () => {
  it('reminds each event of today once, also after a restart, and the next day only that day’s events', () => {
    const monday = at(2025, 5, 2, 8);
    const events = [entry('today', at(2025, 5, 2, 20)), entry('tomorrow', at(2025, 5, 3, 20)), entry('yesterday', at(2025, 5, 1, 20))];
    const first = dueReminders(events, memoryFor(null, dayKey(monday)), monday);
    expect(first.due.map((e) => e.id)).toEqual(['today']);
    // A restart the same day reads the stored memory back.
    const stored = JSON.parse(JSON.stringify(first.memory));
    expect(dueReminders(events, memoryFor(stored, dayKey(monday)), at(2025, 5, 2, 9)).due).toEqual([]);
    // The next day the old memory reads as empty.
    const tuesday = at(2025, 5, 3, 8);
    expect(dueReminders(events, memoryFor(stored, dayKey(tuesday)), tuesday).due.map((e) => e.id)).toEqual(['tomorrow']);
  });

  it('cuts the title to 80 characters with an ellipsis', () => {
    expect(reminderTitle('Soirée')).toBe("Aujourd'hui : Soirée");
    const long = reminderTitle('x'.repeat(100));
    expect(Array.from(long.replace("Aujourd'hui : ", ''))).toHaveLength(80);
    expect(long.endsWith('…')).toBe(true);
  });
});
