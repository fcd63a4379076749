import { describe, expect, it } from 'vitest';
import { MAP_POOLS, bandOf } from './data';
import {
  applyBan, ago, finalScore, glicko2, mockTickets, newLobby, outcomeOf, pickMatch, ratingAfterMatch, ratingWindow, remainingMap, resolveMatch, roundSequence, serverScript, teamShape, vetoSteps,
  type Lobby, type Ticket,
} from './logic';

/** A fixed sequence of draws, repeated. */
const draws = (...values: number[]) => {
  let i = 0;
  return () => values[i++ % values.length];
};

const ticket = (id: string, rating: number, over: Partial<Ticket> = {}): Ticket => ({
  id, userId: `npc_${id}`, username: id, game: 'cs2', mode: 'duo', region: 'eu', rating, partySize: 2, joinedAt: 0, isSelf: false, ...over,
});

describe('matchmaker pass', () => {
  const self = ticket('self', 1500, { isSelf: true, joinedAt: 10_000 });
  // Seven duo tickets inside ±100, one 150 away, and look-alikes of other scopes.
  const near = [1510, 1490, 1450, 1560, 1420, 1590, 1405].map((r, i) => ticket(`n${i}`, r));
  const far = ticket('far', 1650);
  const others = [ticket('o1', 1500, { mode: 'solo' }), ticket('o2', 1500, { region: 'na' }), ticket('o3', 1500, { game: 'valorant' })];
  const queue = [...near, far, ...others];

  it.each([
    [1, { teammates: 4, opponents: 5 }],
    [2, { teammates: 3, opponents: 5 }],
    [5, { teammates: 0, opponents: 5 }],
  ])('a party of %i takes %o', (size, shape) => expect(teamShape(size)).toEqual(shape));

  it.each([
    [0, 100], [3999, 100], [4000, 160], [8000, 220], [-50, 100],
  ])('after %i ms the window is ±%i', (ms, window) => expect(ratingWindow(ms)).toBe(window));

  it('needs 3 teammates and 5 opponents of the scope inside the window, which widens after 4 s', () => {
    expect(pickMatch(self, queue, 10_000)).toBeNull();
    expect(pickMatch(self, queue, 13_999)).toBeNull();
    const found = pickMatch(self, queue, 14_000);
    expect(found?.teammates.map((t) => t.id)).toEqual(['n0', 'n1', 'n2']);
    expect(found?.opponents.map((t) => t.id)).toEqual(['n3', 'n4', 'n5', 'n6', 'far']);
  });

  it('generates 8 tickets of the scope around the own rating and 4 solo ones of other games', () => {
    const list = mockTickets('rocketl', 'duo', 'na', 900, 100_000, draws(0, 0.5, 0.99));
    const scope = list.filter((t) => t.game === 'rocketl');
    expect(scope).toHaveLength(8);
    expect(scope.every((t) => t.mode === 'duo' && t.region === 'na' && t.partySize === 2 && t.rating >= 800 && t.rating <= 1020 && t.joinedAt > 40_000)).toBe(true);
    const rest = list.filter((t) => t.game !== 'rocketl');
    expect(rest).toHaveLength(4);
    expect(rest.every((t) => t.mode === 'solo' && t.region === 'na')).toBe(true);
    expect(list.every((t) => /^q_[0-9a-z]{8}$/.test(t.id) && /^npc_[0-9a-z]{4}$/.test(t.userId))).toBe(true);
    // Even with the same draw every time, no name comes twice.
    expect(new Set(mockTickets('cs2', 'solo', 'eu', 1500, 0, () => 0.3).map((t) => t.username)).size).toBe(13);
  });
});

describe('map veto', () => {
  const lobbyOf = (game: 'cs2' | 'apex'): Lobby =>
    newLobby({ ticketId: 'self_1', foundAt: 0, teammates: [], opponents: [] }, ticket('self_1', 1500, { game, isSelf: true }), 'img', draws(0.5));

  it('bans on team A steps only, never twice, and keeps the first map nobody banned', () => {
    let lobby = lobbyOf('cs2');
    expect(lobby.veto.map((s) => s.team).join('')).toBe('ABABAB');
    expect(lobby.selectedMap).toBeNull();
    expect(lobby.serverPort).toBeGreaterThanOrEqual(27015);
    expect(lobby.serverPort).toBeLessThanOrEqual(28014);
    expect(applyBan(lobby, 'Nuke', 'B')).toBeNull();
    lobby = applyBan(lobby, 'Mirage', 'A')!;
    expect(applyBan(lobby, 'Inferno', 'A')).toBeNull();
    lobby = applyBan(lobby, 'Inferno', 'B')!;
    expect(applyBan(lobby, 'Inferno', 'A')).toBeNull();
    expect(applyBan(lobby, 'Train', 'A')).toBeNull();
    for (const [map, team] of [['Nuke', 'A'], ['Ancient', 'B'], ['Anubis', 'A']] as const) lobby = applyBan(lobby, map, team)!;
    expect(lobby.selectedMap).toBeNull();
    lobby = applyBan(lobby, 'Dust 2', 'B')!;
    // The last map standing is kept without a click.
    expect(lobby.selectedMap).toBe('Vertigo');
    expect(lobby.veto.map((s) => `${s.team}:${s.map}`)).toEqual(['A:Mirage', 'B:Inferno', 'A:Nuke', 'B:Ancient', 'A:Anubis', 'B:Dust 2']);
    expect(applyBan(lobby, 'Vertigo', 'A')).toBeNull();
  });

  it('gives the games without a veto a map at once', () => {
    expect(vetoSteps('apex')).toEqual([]);
    const lobby = lobbyOf('apex');
    expect(MAP_POOLS.apex).toContain(lobby.selectedMap);
    expect(remainingMap('lol', ["Summoner's Rift"])).toBe("Summoner's Rift");
  });

  it('scripts the server start-up up to the ready line', () => {
    const lobby = { ...lobbyOf('cs2'), serverPort: 27123, region: 'apac' as const };
    const script = serverScript(lobby, draws(0.99));
    expect(script.map((s) => s.delayMs)).toEqual([0, 600, 500, 400, 700, 500, 400]);
    expect(script.map((s) => s.line)).toEqual([
      '> docker pull img', 'Pulling layer cd2e0ae9... done', 'Pulling layer f3d4e1b8... done', '> docker run -d -p 27123:27123/udp img',
      'Container 7f3a9c2e1 started', 'Server bound to APAC-edge-6', 'Match server READY on port 27123',
    ]);
    expect(script.filter((s) => s.phase).map((s) => s.phase)).toEqual(['pulling', 'starting', 'ready']);
  });
});

describe('rating', () => {
  it('follows the published Glicko-2 worked example (tau 0.5)', () => {
    const out = glicko2({ rating: 1500, rd: 200, vol: 0.06 }, [
      { rating: 1400, rd: 30, score: 1 },
      { rating: 1550, rd: 100, score: 0 },
      { rating: 1700, rd: 300, score: 0 },
    ], 0.5);
    expect(out.rating).toBeCloseTo(1464.06, 1);
    expect(out.rd).toBeCloseTo(151.52, 1);
    expect(out.vol).toBeCloseTo(0.05999, 4);
  });

  it('only widens the deviation without opponents, up to 350', () => {
    expect(glicko2({ rating: 1600, rd: 50, vol: 0.06 }, []).rd).toBeCloseTo(Math.sqrt((50 / 173.7178) ** 2 + 0.06 ** 2) * 173.7178, 6);
    expect(glicko2({ rating: 1600, rd: 349.9, vol: 0.06 }, [])).toEqual({ rating: 1600, rd: 350, vol: 0.06 });
  });

  it('moves up on a win, down on a loss, and little on a draw between equals', () => {
    const me = { rating: 1500, rd: 350, vol: 0.06 };
    const five = Array.from({ length: 5 }, () => ({ username: 'x', rating: 1500 }));
    expect(ratingAfterMatch(me, five, 1).rating).toBeGreaterThan(1600);
    expect(ratingAfterMatch(me, five, 0).rating).toBeLessThan(1400);
    expect(ratingAfterMatch(me, five, 0.5).rating).toBeCloseTo(1500, 6);
  });

  it.each([
    [0, 'iron'], [999, 'iron'], [1000, 'bronze'], [1499, 'silver'], [1500, 'gold'], [2299, 'master'], [2500, 'challenger'], [4000, 'challenger'],
  ])('a rating of %i is in band %s', (rating, band) => expect(bandOf(rating).id).toBe(band));
});

describe('result', () => {
  it.each([
    ['rocketl', 0.5, 0.49, 1], ['rocketl', 0.5, 0.52, 0.5], ['rocketl', 0.5, 0.54, 0], ['cs2', 0.5, 0.52, 0], ['lol', 0.5, 0.5, 0],
  ] as const)('%s with p %f and a draw of %f gives %f', (game, p, u, out) => expect(outcomeOf(game, p, u)).toBe(out));

  it.each([
    ['cs2', 1, 0, [13, 5]], ['valorant', 0, 0.99, [12, 13]], ['rocketl', 0.5, 0.3, [4, 4]], ['apex', 1, 1, [30, 28]],
  ] as const)('%s outcome %f (draw %f) scores %o', (game, outcome, u, score) => expect(finalScore(game, outcome, () => u)).toEqual(score));

  it('draws the rounds so they end at the final score', () => {
    for (const [l, r] of [[13, 7], [4, 13], [12, 12], [0, 13]]) {
      const rounds = roundSequence(l, r, draws(0.1, 0.9, 0.4));
      expect(rounds).toHaveLength(l + r);
      expect(rounds.at(-1)).toEqual([l, r]);
    }
  });

  it('settles a whole match: rating, stats with one MVP, per-game columns and the demo', () => {
    const lobby = { ...newLobby({ ticketId: 's', foundAt: 0, teammates: [{ username: 'Mate', rating: 1500 }], opponents: [{ username: 'Foe', rating: 1500 }, { username: 'Foe2', rating: 1480 }] }, ticket('s', 1500, { game: 'cs2', isSelf: true }), 'img', draws(0.3)), selectedMap: 'Nuke' };
    const { result, rating } = resolveMatch(lobby, { username: 'Moi', rating: { rating: 1500, rd: 350, vol: 0.06 } }, Date.UTC(2026, 11, 19), draws(0.2, 0.7, 0.4));
    expect(result).toMatchObject({ game: 'cs2', selfWon: true, selfWonDraw: 1, scoreLeft: 13, ratingBefore: 1500, map: 'Nuke' });
    expect(result.ratingAfter).toBe(Math.round(rating.rating));
    expect(result.ratingAfter).toBeGreaterThan(1500);
    expect(result.id).toBe(`m_${Date.UTC(2026, 11, 19).toString(36)}`);
    expect(result.durationMs).toBeGreaterThanOrEqual(18 * 60_000);
    expect(result.durationMs).toBeLessThan(40 * 60_000);
    expect(result.stats.teamA.map((r) => [r.username, r.isSelf])).toEqual([['Moi', true], ['Mate', false]]);
    expect(Object.keys(result.stats.teamB[0].extras)).toEqual(['HS%', 'ADR', 'MVP']);
    const best = Math.max(...[...result.stats.teamA, ...result.stats.teamB].map((r) => r.score));
    expect([...result.stats.teamA, ...result.stats.teamB].find((r) => r.username === result.stats.mvpName)?.score).toBe(best);
    expect(result.stats.roundScores.at(-1)).toEqual([result.scoreLeft, result.scoreRight]);
    expect(result.demo.ext).toBe('.dem');
    expect(result.demo.url).toMatch(/^qu3nzo:\/\/demos\/cs2[0-9a-z]{8}\.dem$/);
    expect(result.demo.sizeMb).toBeGreaterThanOrEqual(8);
  });

  it.each([
    [0, 'justNow', 0], [59_999, 'justNow', 0], [60_000, 'minutesAgo', 1], [59 * 60_000, 'minutesAgo', 59], [3 * 3600_000, 'hoursAgo', 3], [25 * 3600_000, 'date', 0],
  ])('%i ms ago reads %s', (ms, key, count) => expect(ago(1_000_000_000 - ms, 1_000_000_000)).toEqual({ key, count }));
});
