import { describe, expect, it } from 'vitest';
import { leagueGameFor } from '../tournaments/logic';
import { curveMatches, gameIcon, gameSlug, isCs2Game, isMinecraftGame, isPalworldGame, palmaresFrom, ratingAfterMatch, ratingCurve, ratingFor, rlAverage, rlRecordFrom, serverParties, signed, streaks, winRate } from './gameStats';
import type { TeamMatch as TeamMatchDetail } from '../../generated/competition.records';
import type { GroupParty } from '../../generated/parties.records';
import { partyRecord } from '../../parties/testing';
import { teamMatchDetail, teamMatchMember, teamMatchSummary } from '../testing';
import { teamMatchFromRow } from './teamMatches';

describe('rating curve', () => {
  it('needs two points', () => {
    expect(ratingCurve([])).toBeNull();
    expect(ratingCurve([1500])).toBeNull();
  });

  it('fits the series in 280 × 64 with a 4-pixel margin, lowest at the bottom', () => {
    const c = ratingCurve([1500, 1520, 1480])!;
    expect(c.points).toEqual([[4, 32], [140, 4], [276, 60]]);
    expect(c).toMatchObject({ min: 1480, max: 1520, first: 1500, last: 1480, change: -20 });
    expect(signed(c.change)).toBe('-20');
    expect(signed(15)).toBe('+15');
    expect(signed(0)).toBe('0');
  });

  it('draws a flat series in the bottom line without dividing by zero', () => {
    expect(ratingCurve([1500, 1500])!.points).toEqual([[4, 60], [276, 60]]);
  });

  it('reads the ten newest ended matches, oldest first', () => {
    const history = Array.from({ length: 14 }, (_, i) => teamMatchFromRow(teamMatchSummary({ match_id: 14 - i, status: i === 0 ? 'running' : i === 1 ? 'ended_disputed' : 'ended' })));
    expect(curveMatches(history).map((m) => m.matchId)).toEqual([3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
  });

  const detail = (...members: Parameters<typeof teamMatchMember>[0][]) => teamMatchDetail({ id: 1, members: members.map(teamMatchMember) });
  it.each<[TeamMatchDetail | null, number | null]>([
    [detail({ user_id: 3, rating_before: 1500, rating_after: 1516 }, { user_id: 7, rating_before: 1490, rating_after: 1474 }), 1474],
    [detail({ user_id: 7, rating_before: 1490, rating_after: null }), 1490],
    [detail({ user_id: 3, rating_before: 1500, rating_after: 1516 }), null],
    [null, null],
  ])('the player\'s rating after the match in %j', (detail, rating) => {
    expect(ratingAfterMatch(detail, 7)).toBe(rating);
  });
});

describe('streaks and win rate', () => {
  it.each<[number[], number, number]>([
    [[], 0, 0],
    [[1500, 1510, 1520, 1510, 1500, 1490, 1500], 2, 3],
    [[1500, 1500, 1510], 1, 0],
    [[1500, 1490, 1490, 1480], 0, 1],
  ])('%j: best %s, worst %s', (values, best, worst) => {
    expect(streaks(values)).toEqual({ best, worst });
  });

  it.each<[number, number, number]>([[0, 0, 0], [2, 3, 67], [1, 3, 33], [5, 5, 100]])('%s wins of %s games: %s %%', (wins, games, pct) => {
    expect(winRate(wins, games)).toBe(pct);
  });

  it('takes the rating of the game asked for', () => {
    const reply = [{ game_slug: 'valorant', rating: 1200, games_played: 3, wins: 1, last_match_at: null }, { game_slug: 'CS2', rating: 1610, games_played: 12, wins: 8, last_match_at: null }];
    expect(ratingFor(reply, 'cs2')).toEqual({ rating: 1610, gamesPlayed: 12, wins: 8 });
    expect(ratingFor(reply, 'apex')).toBeNull();
  });
});

describe('games', () => {
  it.each<[string, string]>([["Counter-Strike: Global", 'counter-strike-global'], ["Tom Clancy's  Rainbow Six", 'tom-clancys-rainbow-six'], ['Minecraft', 'minecraft']])('%s → %s', (name, slug) => {
    expect(gameSlug(name)).toBe(slug);
  });

  it.each<[string, string, string | null]>([
    ['counter-strike-2', 'Counter-Strike 2', 'cs2'],
    ['cs2', 'CS2', 'cs2'],
    ['valorant', 'Valorant', 'valorant'],
    ['apex-legends', 'Apex Legends', 'apex'],
    ['rocket-league', 'Rocket League', 'rocketl'],
    ['league-of-legends', 'League of Legends', 'lol'],
    ['lol', 'LoL', 'lol'],
    ['lollipop', 'Lollipop', null],
    ['minecraft', 'Minecraft', null],
  ])('%s plays in league %s', (slug, name, league) => {
    expect(leagueGameFor(slug, name)).toBe(league);
  });

  it.each<[string, string, [boolean, boolean, boolean]]>([
    ['minecraft', 'Minecraft', [true, false, false]],
    ['mc-survie', 'Minecraft Survie', [true, false, false]],
    ['palworld', 'Palworld', [false, true, false]],
    ['counter-strike-2', 'Counter-Strike 2', [false, false, true]],
    ['valheim', 'Valheim', [false, false, false]],
  ])('%s: Minecraft, Palworld, CS2 sections %j', (slug, name, [mc, pal, cs2]) => {
    expect([isMinecraftGame(slug, name), isPalworldGame(slug, name), isCs2Game(slug, name)]).toEqual([mc, pal, cs2]);
  });

  it.each<[string | null, ReturnType<typeof gameIcon>]>([
    ['https://cdn.example/cs2.png', { kind: 'image', src: 'https://cdn.example/cs2.png' }],
    ['/icons/mc.webp', { kind: 'image', src: '/icons/mc.webp' }],
    ['⛏️', { kind: 'emoji', text: '⛏️' }],
    ['🔫🎯', { kind: 'emoji', text: '🔫🎯' }],
    ['🔫🎯🪂🚗🧙', { kind: 'emoji', text: '🎮' }],
    ['cs2', { kind: 'emoji', text: '🎮' }],
    [null, { kind: 'emoji', text: '🎮' }],
  ])('icon %j', (icon, shown) => {
    expect(gameIcon(icon)).toEqual(shown);
  });
});

describe('server parties of a game', () => {
  const rows = [
    partyRecord({ id: 1, title: 'A', party_type: 'dedicated', game_slug: 'Minecraft', group_id: 'g1', location_city: ' Lyon ', location_country: 'France' }),
    partyRecord({ id: 2, title: 'B', party_type: 'dedicated_local', game_slug: 'minecraft', group_id: 'g2' }),
    partyRecord({ id: 3, title: 'C', party_type: 'community', game_slug: 'minecraft', group_id: 'g1' }),
    partyRecord({ id: 4, title: 'D', party_type: 'dedicated', game_slug: 'valheim', group_id: 'g1' }),
  ] as GroupParty[];
  it.each<[string | null, number[]]>([[null, [1, 2]], ['g1', [1]], ['g3', []]])('group %s: parties %j', (group, ids) => {
    expect(serverParties(rows, 'minecraft', group).map((p) => p.party.id)).toEqual(ids);
  });
  it('keeps the place the admins gave', () => {
    expect(serverParties(rows, 'MINECRAFT')[0]).toMatchObject({ city: 'Lyon', country: 'France' });
    expect(serverParties([], 'minecraft')).toEqual([]);
  });
});

describe('Rocket League record', () => {
  it('reads the book, the team and the average score', () => {
    const line = { party_id: 4, created_at: '2026-12-01T20:00:00Z' };
    const r = rlRecordFrom({ user_id: 7, matches: 3, wins: 2, total_score: 1000, goals: 4, assists: 2, saves: 5, shots: 9, demos: 1, recent: [
      { ...line, match_id: 12, match_no: 3, team: 1, won: true, goals: 2, assists: 0, saves: 1, shots: 3, demos: 1, score: 420 },
      { ...line, match_id: 11, match_no: 2, team: 0, won: false, goals: 0, assists: 1, saves: 2, shots: 2, demos: 0, score: 180 },
    ] })!;
    expect(r).toMatchObject({ matches: 3, wins: 2, goals: 4, saves: 5, demos: 1 });
    expect(r.recent.map((m) => [m.matchNo, m.orange, m.won, m.score])).toEqual([[3, true, true, 420], [2, false, false, 180]]);
    expect(rlAverage(r)).toBe(333);
  });

  it('nothing recorded', () => {
    expect(rlRecordFrom({ user_id: 7, matches: 0, wins: 0, total_score: 0, goals: 0, assists: 0, saves: 0, shots: 0, demos: 0, recent: [] })).toBeNull();
  });
});

describe('tournament record', () => {
  it('reads the counts and keeps the ten newest results', () => {
    const entries = Array.from({ length: 12 }, (_, i) => ({ user_id: 7, tournament_id: i + 1, party_id: 1, game: 'cs2', final_rank: i % 4 + 1, finished_at: `2026-12-${String(i + 1).padStart(2, '0')}T20:00:00Z` }));
    const p = palmaresFrom({ total_tournaments: 12, gold: 3, silver: 3, bronze: 3, top8: 12, by_game: [{ game: 'cs2', played: 12, best_rank: 1, gold: 3 }], entries });
    expect(p).toMatchObject({ total: 12, gold: 3, silver: 3, bronze: 3, top8: 12, byGame: [{ game: 'cs2', played: 12, bestRank: 1, gold: 3 }] });
    expect(p.entries.map((e) => e.tournamentId)).toEqual(['12', '11', '10', '9', '8', '7', '6', '5', '4', '3']);
    // A rank of 0 is no rank.
    const unranked = palmaresFrom({ total_tournaments: 1, gold: 0, silver: 0, bronze: 0, top8: 0, by_game: [{ game: 'rust', played: 1, best_rank: 0, gold: 0 }], entries: [{ ...entries[0], final_rank: 0 }] });
    expect([unranked.byGame[0].bestRank, unranked.entries[0].finalRank]).toEqual([null, null]);
  });
});
