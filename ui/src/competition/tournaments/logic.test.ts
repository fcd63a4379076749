import { describe, expect, it } from 'vitest';
import type { Tournament, TournamentMatch } from '../../generated/competition.records';
import type { Bracket, BracketMatch, GroupMatch, GroupTournament, Participant } from './api';
import { toGroupMatch, toGroupTournament, toRegisterResult } from './api';
import {
  bandOf, belowMinimum, columnTitle, connectors, countdown, defaultStart, eligibleParties, groupMatches, groupTitle,
  homeTournaments, layoutBracket, leagueGameFor, parseUtc, rosterScore, roundRobinStandings, sections, slotLabel,
  startsAtUtc, zoneOf, zoneSizes,
} from './logic';

const bm = (id: string, bracket: BracketMatch['bracket'], round: number, position: number, next: string | null = null, loser: string | null = null): BracketMatch =>
  ({ id, bracket, round, position, slot1Seed: null, slot2Seed: null, nextWinnerMatchId: next, nextLoserMatchId: loser });

describe('bracket drawing', () => {
  const double: Bracket = {
    tournamentId: 't', format: 'double_elimination', participants: 8, wbRounds: 3, lbRounds: 4,
    matches: [
      bm('w1', 'winners', 1, 1, 'w5', 'l1'), bm('w2', 'winners', 1, 2, 'w5', 'l1'), bm('w5', 'winners', 2, 1, 'w7', 'l3'),
      bm('w7', 'winners', 3, 1, 'gf'), bm('l1', 'losers', 1, 1, 'l3'), bm('l2', 'losers', 1, 2),
      bm('l3', 'losers', 2, 1), bm('l4', 'losers', 2, 2), bm('l5', 'losers', 3, 1), bm('l6', 'losers', 4, 1), bm('gf', 'grand_final', 1, 1),
      bm('gf2', 'grand_final', 2, 1),
    ],
  };
  const at = (id: string) => layoutBracket(double).boxes.find((p) => p.match.id === id);
  it.each([
    ['w1', 32, 38], ['w2', 32, 112], ['w5', 244, 75], ['w7', 456, 149],
    // losers start at 32 + 4 × 74 + 44 = 372; round 1 and 2 have 2 matches (pitch 74), round 3 one (pitch 148)
    ['l1', 32, 378], ['l2', 32, 452], ['l4', 244, 452], ['l5', 456, 415],
    // grand final right of the longest bracket (4 losers rounds), 24 below the winners final, 82 per round
    ['gf', 880, 173], ['gf2', 880, 255],
  ])('%s sits at (%d, %d)', (id, x, y) => {
    expect(at(id)).toMatchObject({ x, y });
  });
  it('is as large as its content plus the margin, at least 400 × 200', () => {
    const l = layoutBracket(double);
    expect(l.width).toBe(880 + 172 + 32);
    expect(l.losersTop).toBe(372);
    const tiny = layoutBracket({ tournamentId: 't', format: 'single_elimination', participants: 2, wbRounds: 1, lbRounds: 0, matches: [bm('a', 'winners', 1, 1)] });
    expect([tiny.width, tiny.height, tiny.losersTop]).toEqual([400, 200, null]);
  });
  it('draws winner links solid and loser links dashed, from right middle to left middle', () => {
    const c = connectors(layoutBracket(double));
    expect(c.find((x) => x.from === 'w1' && x.to === 'w5')).toMatchObject({ dashed: false, path: 'M 204 69 C 224 69, 224 106, 244 106' });
    expect(c.find((x) => x.from === 'w1' && x.to === 'l1')?.dashed).toBe(true);
  });
  it.each([
    [{ slot1Seed: 3 }, 1, [{ seed: 3, username: 'Zed' }], '#3 Zed'],
    [{ slot1Seed: 3 }, 1, undefined, 'Seed 3'],
    [{ slot1Seed: 1 }, 1, [{ seed: 1, username: 'abcdefghijklmnopqrstuvwxyz' }], '#1 abcdefghijklmnop…'],
    [{ bracket: 'grand_final' as const }, 2, undefined, 'LB winner'],
    [{}, 2, undefined, 'TBD'],
  ])('slot label %o', (over, slot, seeded, want) => {
    expect(slotLabel({ ...bm('m', 'winners', 1, 1), ...over }, slot as 1 | 2, seeded)).toBe(want);
  });
  it.each([
    ['winners', 3, 3, true, 'WB Final'], ['winners', 3, 3, false, 'Finale'], ['winners', 2, 3, false, 'WB Demi'],
    ['winners', 1, 2, false, 'Round 1'], ['losers', 2, 4, true, 'LB R2'], ['losers', 4, 4, true, 'LB Final'],
  ] as const)('column %s %d of %d', (b, r, n, lb, want) => {
    expect(columnTitle(b, r, n, lb)).toBe(want);
  });
});

describe('roster scores', () => {
  it.each([['', 50], ['abc', 50], ['150', 100], ['-4', 0], [' 72 ', 72]])('%j counts as %d', (input, want) => {
    expect(rosterScore(input)).toBe(want);
  });
});

describe('leagues', () => {
  it.each([[5, 1, 1], [9, 1, 1], [10, 1, 2], [0, 0, 0], [30, 3, 6]])('%d rows: %d promoted, %d relegated', (n, promo, releg) => {
    expect(zoneSizes(n)).toEqual({ promo, releg });
    const zones = Array.from({ length: n }, (_, i) => zoneOf(i, n));
    expect(zones.filter((z) => z === 'promo').length).toBe(promo);
    expect(zones.filter((z) => z === 'releg').length).toBe(releg);
  });
  it.each([[999, 'bronze'], [1299, 'bronze'], [1300, 'silver'], [1899, 'platinum'], [2500, 'master']])('rating %d is %s', (r, id) => {
    expect(bandOf(r).id).toBe(id);
  });
  it.each([
    [null, null, false], ['gold', 1500, false], ['gold', 1499, true], ['silver', null, true], ['bronze', null, false], ['nonsense', 1000, false],
  ])('minimum %s with rating %s refused: %s', (min, rating, refused) => {
    expect(belowMinimum(min, rating)).toBe(refused);
  });
  it.each([
    ['counter-strike-2', '', 'cs2'], ['cs', 'Counter-Strike', 'cs2'], ['valorant', '', 'valorant'], ['apex-legends', '', 'apex'],
    ['rocket-league', '', 'rocketl'], ['league-of-legends', '', 'lol'], ['jeu', 'LoL', 'lol'], ['lollipop', '', null], ['minecraft', 'Minecraft', null],
  ])('game %s / %s maps to %s', (slug, name, want) => {
    expect(leagueGameFor(slug, name)).toBe(want);
  });
  it('reads any register word but ok, full and closed as already registered', () => {
    expect(['ok', 'full', 'closed', 'already', 'deja'].map(toRegisterResult)).toEqual(['ok', 'full', 'closed', 'already', 'already']);
  });
});

describe('group tournaments', () => {
  const t = (id: string, state: string, startsAt: string): GroupTournament =>
    toGroupTournament({
      id: Number(id), group_id: 'g', created_by: 1, game: 'cs2', format: 'single_elimination', max_participants: 8, team_size: 5, state,
      starts_at: startsAt, finished_at: null, champion_party_id: null, created_at: '',
    } satisfies Tournament);
  const match = (over: Partial<TournamentMatch>): TournamentMatch => ({
    id: '', tournament_id: 1, bracket: 'winners', round: 1, position: 1, slot1_party_id: null, slot2_party_id: null, winner_party_id: null,
    next_winner_match_id: null, next_loser_match_id: null, mm_match_id: null, state: 'pending', started_at: null, finished_at: null, ...over,
  });
  // Round-robin parties: the screen's shapes, with letters for ids.
  const party = (id: string, title: string): Participant => ({
    tournamentId: '1', partyId: id, registeredAt: '', checkedIn: false, checkedInAt: null, seed: null, avgEloAtSeed: null, eliminatedAt: null,
    finalRank: null, partyTitle: title,
  });
  const game = (id: string, a: string | null, b: string | null, w: string | null, state: string): GroupMatch => ({
    ...toGroupMatch(match({ id, state })), slot1PartyId: a, slot2PartyId: b, winnerPartyId: w,
  });
  it('splits sections and orders the home block', () => {
    const list = [t('1', 'finished', '2030-01-01'), t('2', 'registration', '2030-01-03'), t('3', 'running', '2030-01-05'),
      t('4', 'check_in', '2030-01-04'), t('5', 'draft', '2030-01-02'), t('6', 'registration', '2030-01-02')];
    const s = sections(list);
    expect([s.upcoming.map((x) => x.id), s.running.map((x) => x.id), s.past.map((x) => x.id)]).toEqual([['2', '4', '5', '6'], ['3'], ['1']]);
    expect(homeTournaments(list).map((x) => x.id)).toEqual(['3', '4', '6', '2']);
  });
  it('groups matches by bracket and round, sorted as text, each by position', () => {
    const m = (id: string, bracket: string, round: number, position: number) => toGroupMatch(match({ id, bracket, round, position, state: 'ready' }));
    const groups = groupMatches([m('1', 'winners', 1, 2), m('2', 'winners', 1, 1), m('3', 'losers', 1, 1), m('4', 'grand_final_1', 1, 1)]);
    expect(groups.map((g) => [g.key, groupTitle(g), g.matches.map((x) => x.id)])).toEqual([
      ['grand_final_1-R1', 'Grande finale', ['4']], ['losers-R1', 'LB · Round 1', ['3']], ['winners-R1', 'WB · Round 1', ['2', '1']],
    ]);
  });
  it('ranks a round robin by points, then wins, then fewer losses', () => {
    const parts: Participant[] = ['a', 'b', 'c', 'd'].map((id) => party(id, id.toUpperCase()));
    const g = (w: string, a: string, b: string, state = 'finished'): GroupMatch => game(`${a}${b}`, a, b, w, state);
    const rows = roundRobinStandings([g('a', 'a', 'b'), g('a', 'a', 'c'), g('c', 'c', 'd'), g('b', 'b', 'd'), g('d', 'd', 'c', 'running'), game('x', 'd', null, 'd', 'finished')], parts);
    expect(rows.map((r) => [r.title, r.played, r.wins, r.losses, r.points])).toEqual([
      ['A', 2, 2, 0, 6], ['B', 2, 1, 1, 3], ['C', 2, 1, 1, 3], ['D', 2, 0, 2, 0],
    ]);
  });
  it('puts the team with fewer losses first when points and wins are equal', () => {
    const parts = ['a', 'b', 'c', 'd'].map((id) => party(id, id));
    const g = (w: string, l: string) => game(w + l, w, l, w, 'finished');
    expect(roundRobinStandings([g('a', 'b'), g('c', 'd'), g('b', 'd')], parts).map((r) => r.partyId)).toEqual(['a', 'c', 'b', 'd']);
  });
  it('offers only hosted parties of the same game with enough members', () => {
    const five = t('9', 'registration', '');
    const parties = [
      { id: 'p1', hostId: 7, gameSlug: 'CS2', memberCount: 5, title: '' }, { id: 'p2', hostId: 7, gameSlug: 'cs2', memberCount: 4, title: '' },
      { id: 'p3', hostId: 8, gameSlug: 'cs2', memberCount: 5, title: '' }, { id: 'p4', hostId: 7, gameSlug: 'rust', memberCount: 5, title: '' },
    ];
    expect(eligibleParties(parties, five, 7).map((p) => p.id)).toEqual(['p1']);
  });
  it('sends the local start as UTC and reads UTC back', () => {
    const local = new Date(Date.UTC(2030, 0, 15, 23, 30, 45));
    expect(startsAtUtc(local)).toBe('2030-01-15 23:30:00');
    expect(parseUtc('2030-01-15 23:30:00')?.getTime()).toBe(local.getTime() - 45_000);
    expect(parseUtc('2030-01-15T18:30:00-05:00')?.toISOString()).toBe('2030-01-15T23:30:00.000Z');
    expect(parseUtc('nonsense')).toBeNull();
    expect(defaultStart(Date.UTC(2030, 0, 1, 10, 42)).getMinutes()).toBe(0);
    expect([countdown(125_900), countdown(-5)]).toEqual(['02:05', '00:00']);
  });
});

describe('ids sent to the group tournament commands', () => {
  it.each([['12', 12], ['9007199254740993', '9007199254740993'], ['local-3', 'local-3']])('%s is sent as %j', async (id, want) => {
    const { idArg } = await import('./api');
    expect(idArg(id)).toBe(want);
  });
});
