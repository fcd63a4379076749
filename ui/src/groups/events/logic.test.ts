import { describe, expect, it } from 'vitest';
import { groupEvent } from '../testing';
import { eventCategoryLabel, startAtArg, upsertEvent } from './logic';

describe('group events', () => {
  it('sends a start typed to the minute with ":00", as the UTC time of that local time', () => {
    const local = '2025-06-01T18:30';
    const expected = `${new Date(2025, 5, 1, 18, 30, 0).toISOString().slice(0, 19)}Z`;
    expect(startAtArg(local)).toBe(expected);
    expect(startAtArg('2025-06-01T18:30:00')).toBe(expected);
    expect(startAtArg('')).toBeNull();
    expect(startAtArg('demain')).toBeNull();
  });

  it.each([
    ['meetup', 'Rencontre'],
    ['watch-party', 'Watch-party'],
    ['tournament', 'Tournoi'],
    ['concert', 'Rencontre'],
  ])('labels %s as %s', (c, label) => expect(eventCategoryLabel(c)).toBe(label));

  it('keeps the list ordered by start and replaces an answered event', () => {
    const a = groupEvent({ id: 1, startAt: '2025-06-02T10:00:00Z', confirmed: 1 });
    const b = groupEvent({ id: 2, startAt: '2025-06-01T10:00:00Z' });
    const list = upsertEvent([a], b);
    expect(list.map((e) => e.id)).toEqual([2, 1]);
    const again = upsertEvent(list, { ...a, confirmed: 2, myResponse: 'accepted' });
    expect(again.map((e) => [e.id, e.confirmed])).toEqual([[2, 0], [1, 2]]);
  });
});
