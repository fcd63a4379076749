import { describe, expect, it } from 'vitest';
import { inLanguage } from '../../shell/i18n/testing';
import { scopeArg } from '../api';
import { CATALOGUE, gameById } from '../catalogue';
import { scopeFor } from './Leaderboard';
import {
  ACHIEVEMENTS, MAX_FAVORITES, MAX_RECENTS, canJoinCode, earnedAchievements, liveRank, normalizeCode, recentGames, scoreText,
  toggledFavorites, topLocalScores, withRecentPlay, withScore, type ScoreRecord,
} from './logic';

describe('catalogue', () => {
  it('lists the 24 games in order with their kinds', () => {
    expect(CATALOGUE.map((e) => e.id)).toEqual([
      'snake', 'tetris', '2048', 'sudoku', 'minesweeper', 'solitaire', 'memory', 'pong-solo', 'breakout', 'flappy',
      'pong', 'air-hockey', 'tictactoe', 'battleship', 'checkers', 'reversi',
      'quiztime', 'drawrace', 'bombix', 'zarezavadiv', 'tac2d', 'nitro', 'kermesse', 'rush',
    ]);
    const kind = (id: string) => {
      const e = gameById(id)!;
      return [e.category, e.minPlayers, e.maxPlayers, e.online, e.onlineParty];
    };
    expect(kind('snake')).toEqual(['single', 1, 1, false, false]);
    expect(kind('reversi')).toEqual(['multi', 2, 2, true, false]);
    expect(kind('quiztime')).toEqual(['party', 2, 2, true, false]);
    expect(kind('drawrace')).toEqual(['party', 3, 8, false, true]);
    expect(kind('zarezavadiv')).toEqual(['party', 2, 20, false, true]);
    expect(kind('rush')).toEqual(['party', 2, 12, false, true]);
    expect(gameById('minesweeper')?.title).toBe('Démineur');
    expect(gameById('pong')?.title).toBe('Pong en ligne');
    expect(gameById('chess')).toBeUndefined();
    expect(gameById(' snake')).toBeUndefined();
  });
});

describe('favourites and recents', () => {
  it('removes a listed favourite and puts a new one first', () => {
    expect(toggledFavorites(['a', 'b'], 'c')).toEqual(['c', 'a', 'b']);
    expect(toggledFavorites(['a', 'b', 'c'], 'b')).toEqual(['a', 'c']);
  });

  it('the 51st favourite pushes the oldest out', () => {
    const fifty = Array.from({ length: MAX_FAVORITES }, (_, i) => `g${i}`);
    const next = toggledFavorites(fifty, 'new');
    expect(next).toHaveLength(50);
    expect(next[0]).toBe('new');
    expect(next).not.toContain('g49');
  });

  it('keeps one entry per game, newest first, at most 8', () => {
    let r = withRecentPlay([], 'snake', 1);
    r = withRecentPlay(r, 'tetris', 2);
    r = withRecentPlay(r, 'snake', 3);
    expect(r).toEqual([{ gameId: 'snake', ts: 3 }, { gameId: 'tetris', ts: 2 }]);
    for (let i = 0; i < 10; i++) r = withRecentPlay(r, `g${i}`, 10 + i);
    expect(r).toHaveLength(MAX_RECENTS);
    expect(r[0].gameId).toBe('g9');
    expect(r.map((x) => x.gameId)).not.toContain('snake');
  });

  it('the recents strip shows at most 6 known games', () => {
    const plays = ['ghost', 'snake', 'tetris', '2048', 'sudoku', 'memory', 'flappy', 'pong'].map((gameId, ts) => ({ gameId, ts }));
    expect(recentGames(plays).map((e) => e.id)).toEqual(['snake', 'tetris', '2048', 'sudoku', 'memory', 'flappy']);
  });
});

describe('local score records', () => {
  it.each([
    ['a first score of 0', undefined, 0, true, { best: 0, last: 0, bestAt: 100, lastAt: 100, plays: 1 }],
    ['a better score', { best: 50, last: 10, bestAt: 5, lastAt: 6, plays: 3 }, 60, true, { best: 60, last: 60, bestAt: 100, lastAt: 100, plays: 4 }],
    ['an equal score', { best: 50, last: 10, bestAt: 5, lastAt: 6, plays: 3 }, 50, false, { best: 50, last: 50, bestAt: 5, lastAt: 100, plays: 4 }],
    ['a lower score', { best: 50, last: 10, bestAt: 5, lastAt: 6, plays: 3 }, 20, false, { best: 50, last: 20, bestAt: 5, lastAt: 100, plays: 4 }],
  ] as const)('%s', (_name, prev, score, newBest, record) => {
    expect(withScore(prev, score, 100)).toEqual({ isNewBest: newBest, record });
  });

  it('the personal top five sorts by best', () => {
    const rec = (best: number): ScoreRecord => ({ best, last: best, bestAt: 0, lastAt: 0, plays: 1 });
    const top = topLocalScores({ a: rec(5), b: rec(50), c: rec(1), d: rec(20), e: rec(7), f: rec(30) });
    expect(top.map((x) => x.gameId)).toEqual(['b', 'f', 'd', 'e', 'a']);
  });
});

describe('achievements', () => {
  const rec = (best: number, plays = 1): ScoreRecord => ({ best, last: best, bestAt: 0, lastAt: 0, plays });
  const none = { scores: {}, recents: [], favorites: [] };

  it.each([
    ['nothing played', none, []],
    ['one game in the recents only', { ...none, recents: [{ gameId: 'pong', ts: 1 }] }, ['firstPlay']],
    ['a snake of 50 and a minesweeper of 1', { ...none, scores: { snake: rec(50), minesweeper: rec(1) } }, ['firstPlay', 'snakeMaster', 'speedDemon']],
    ['a snake of 49', { ...none, scores: { snake: rec(49) } }, ['firstPlay']],
    ['100 plays and 1000 points', { ...none, scores: { tetris: rec(499, 60), memory: rec(501, 40) } }, ['firstPlay', 'hundredPlays', 'thousandPoints']],
    ['tetris 500, memory 900, quiz 5', { ...none, scores: { tetris: rec(500), memory: rec(900), quiztime: rec(5) } }, ['firstPlay', 'thousandPoints', 'tetrisMaster', 'perfectMemory', 'partyWinner']],
    ['five favourites', { ...none, favorites: ['a', 'b', 'c', 'd', 'e'] }, ['firstFav', 'fiveFavs']],
    ['every multi game', { ...none, recents: ['pong', 'air-hockey', 'tictactoe', 'battleship', 'checkers', 'reversi'].map((gameId) => ({ gameId, ts: 1 })) }, ['firstPlay', 'allMulti']],
  ])('%s', (_name, input, expected) => {
    expect(earnedAchievements(input)).toEqual(expected);
  });

  const everything = () => {
    const scores: Record<string, ScoreRecord> = {};
    for (const e of CATALOGUE) scores[e.id] = rec(0, 5);
    Object.assign(scores, { snake: rec(50, 5), tetris: rec(500, 5), memory: rec(900, 5), minesweeper: rec(1, 5), quiztime: rec(5, 5) });
    return { scores, recents: [], favorites: ['a', 'b', 'c', 'd', 'e'] };
  };

  it('the legend comes in the same evaluation as the last of the other fourteen', () => {
    expect(earnedAchievements(everything())).toEqual(ACHIEVEMENTS.map((a) => a.id));
    const almost = everything();
    almost.favorites = ['a', 'b', 'c', 'd'];
    expect(earnedAchievements(almost)).not.toContain('legend');
    // Earned before and unlocked since: the five favourites need not still be there.
    expect(earnedAchievements(almost, { fiveFavs: 1 })).toContain('legend');
  });
});

describe('live rank', () => {
  it.each([
    ['nothing scored, ranked', 0, 0, 7, [100, 90], 7],
    ['nothing scored, unranked', 0, 0, 0, [100, 90], null],
    ['the remote best counts', 0, 95, 2, [100, 95, 90], 2],
    ['a run above the best', 120, 95, 2, [100, 95, 90], 1],
    ['a run inside the top ten', 92, 10, 14, [100, 95, 90], 3],
    ['ties do not pass', 95, 0, 0, [100, 95, 90], 2],
    ['an empty top ten', 5, 0, 0, [], 1],
  ])('%s', (_name, total, best, remote, top, expected) => {
    expect(liveRank(total, best, remote, top)).toBe(expected);
  });
});

describe('room codes', () => {
  it.each([
    [' ab2cde ', 'AB2CDE', true],
    ['ab2cdefgh', 'AB2CDE', true],
    ['ab 2c', 'AB2C', true],
    ['abc', 'ABC', false],
    ['   ', '', false],
  ])('%j becomes %j', (raw, code, joinable) => {
    expect(normalizeCode(raw)).toBe(code);
    expect(canJoinCode(raw)).toBe(joinable);
  });
});

describe('leaderboard scope', () => {
  const lyon = { city: 'Lyon', country: 'France' };
  it.each([
    ['world', lyon, 'global'],
    ['country', lyon, 'country:France'],
    ['city', lyon, 'city:Lyon,France'],
    ['city', { city: 'Lyon', country: null }, 'city:Lyon'],
    ['city', { city: null, country: 'France' }, 'global'],
    ['country', { city: 'Lyon', country: null }, 'global'],
  ] as const)('%s with %j asks %s', (kind, place, text) => {
    expect(scopeArg(scopeFor(kind, place))).toBe(text);
  });
});

describe('scores in the interface language', () => {
  it.each([
    ['fr', '1 234 567'],
    ['en', '1,234,567'],
    ['de', '1.234.567'],
    ['ja', '1,234,567'],
  ])('writes a score of 1 234 567 in %s', (language, want) => inLanguage(language, () => expect(scoreText(1234567).replace(/\s/g, ' ')).toBe(want)));
});
