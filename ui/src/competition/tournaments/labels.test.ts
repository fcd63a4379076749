import { describe, expect, it } from 'vitest';
import { inEnglish } from '../testSupport';
import { bandLabel, cityName, groupFormatLabel, homeStateLabel, leagueFormatLabel, shortStart, simpleGameLabel, simpleStatusLabel } from './labels';
import { columnTitle, groupTitle } from './logic';

inEnglish();

describe('label tables in English', () => {
  it.each<[string, () => unknown, unknown]>([
    ['a status', () => simpleStatusLabel('completed'), 'Finished'],
    ['a game', () => simpleGameLabel('other'), 'Other'],
    ['a group format', () => groupFormatLabel('round_robin'), 'Round robin (pool)'],
    ['a home state', () => homeStateLabel('cancelled'), 'Cancelled'],
    ['a band', () => bandLabel('gold'), 'Gold'],
    ['a city', () => cityName('lon'), 'London'],
    ['a league format', () => leagueFormatLabel('roundrobin'), 'Round Robin'],
    ['an unknown state, as it came', () => homeStateLabel('paused'), 'paused'],
    ['a key of the table object itself, as it came', () => simpleStatusLabel('toString'), 'toString'],
    ['a bracket column', () => columnTitle('winners', 2, 2, false), 'Final'],
    ['a group of matches', () => groupTitle({ key: 'losers-R2', bracket: 'losers', round: 2, matches: [] }), 'LB · Round 2'],
    ['a start in mid-month, in English month names', () => /Jan/.test(shortStart('2030-01-15 12:00:00') ?? ''), true],
    ['no start', () => shortStart(null), null],
  ])('%s', (_name, label, want) => {
    expect(label()).toBe(want);
  });
});
