import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeDouble } from '../../shell/bridge/double';
import { ledgerEntry } from '../../market/wallet/testing';
import { useAuthStore } from '../../shell/stores/auth';
import { awaitDuelWin, settleLoss } from './duelResult';
import { STATUS_POLL_MS, useOnlineDuelStore } from './duelStore';
import { useAchievementsStore, useLocalScoresStore, useMiniGamesStore } from './stores';
import { hubDouble, standing } from './testSupport';

const double = hubDouble();
let b: BridgeDouble;
beforeEach(() => {
  b = double();
});

const session = (over: Record<string, unknown> = {}) => ({ id: 41, code: 'AB2CDE', game_slug: 'tictactoe', role: 'host', host_user: 7, guest_user: null, opponent_id: null, opponent_pseudo: null, status: 'open', source: 'code', ...over });
const flush = () => new Promise((r) => setTimeout(r, 0));

describe('stores on this device', () => {
  it('persist under their names and versions', () => {
    useMiniGamesStore.getState().toggleFavorite('snake');
    useMiniGamesStore.getState().recordPlay('tetris');
    const saved = JSON.parse(localStorage.getItem('qu3nzo.minigames')!);
    expect(saved.version).toBe(1);
    expect(saved.state.favorites).toEqual(['snake']);
    expect(saved.state.recentPlays.map((r: { gameId: string }) => r.gameId)).toEqual(['tetris']);
    useAchievementsStore.getState().evaluate();
    expect(Object.keys(JSON.parse(localStorage.getItem('qu3nzo.minigames.achievements')!).state.unlocked).sort()).toEqual(['firstFav', 'firstPlay']);
  });

  it('a first score of 0 is a new best and still goes to the leaderboard', async () => {
    b.handle('minigame_score_submit', () => standing({ is_new_best: true, rank: 3, total_players: 9, is_top1: false, gems_awarded: 0 }));
    b.handle('activity_track', () => null);
    const r = useLocalScoresStore.getState().submit('snake', 0);
    expect(r.isNewBest).toBe(true);
    expect((await r.remote)?.rank).toBe(3);
    expect(b.callsOf('minigame_score_submit')).toEqual([{ token: 'tok', game: 'snake', score: 0 }]);
  });

  it('the leaderboard learns of a sent score only once the back end has answered it', async () => {
    b.handle('minigame_score_submit', () => standing({ is_new_best: true, rank: 1, total_players: 1, is_top1: true, gems_awarded: 5 }));
    b.handle('activity_track', () => null);
    const before = useLocalScoresStore.getState().sentCount;
    const r = useLocalScoresStore.getState().submit('snake', 10);
    expect(useLocalScoresStore.getState().sentCount).toBe(before);
    await r.remote;
    await Promise.resolve();
    expect(useLocalScoresStore.getState().sentCount).toBe(before + 1);
    useLocalScoresStore.getState().submit('snake', 20, false);
    await Promise.resolve();
    expect(useLocalScoresStore.getState().sentCount).toBe(before + 1);
  });

  it('a failed remote submission keeps the local record', async () => {
    b.fail('minigame_score_submit', 'Serveur indisponible');
    const r = useLocalScoresStore.getState().submit('tetris', 300);
    expect(await r.remote).toBeNull();
    expect(useLocalScoresStore.getState().scoresByGameId.tetris).toMatchObject({ best: 300, last: 300, plays: 1 });
  });

  it('signed out, or kept local, nothing is sent', async () => {
    useLocalScoresStore.getState().submit('reversi', 40, false);
    useAuthStore.setState({ token: null, user: null });
    expect(await useLocalScoresStore.getState().submit('snake', 10).remote).toBeNull();
    expect(b.callsOf('minigame_score_submit')).toEqual([]);
  });

  it('an evaluation answers only what is new', () => {
    useMiniGamesStore.getState().recordPlay('snake');
    expect(useAchievementsStore.getState().evaluate()).toEqual(['firstPlay']);
    const at = useAchievementsStore.getState().unlocked.firstPlay;
    expect(useAchievementsStore.getState().evaluate()).toEqual([]);
    expect(useAchievementsStore.getState().unlocked.firstPlay).toBe(at);
  });
});

describe('online duel store', () => {
  it('pushes go one at a time and in order; a state waiting behind one in flight is replaced by a newer one', async () => {
    useOnlineDuelStore.setState({ session: { id: 7, code: 'AB2CDE', gameSlug: 'quiztime', role: 'host', hostUser: 1, guestUser: 2, opponentId: 2, opponentPseudo: 'Bob', status: 'active', source: 'code' } });
    let release: () => void = () => undefined;
    const sent: string[] = [];
    b.handle('minigame_net_push', (args) => {
      sent.push(String((args as { payload: string }).payload));
      return sent.length === 1 ? new Promise((r) => { release = () => r(null); }) : null;
    });
    const first = useOnlineDuelStore.getState().push('s0');
    const second = useOnlineDuelStore.getState().push('s1');
    const third = useOnlineDuelStore.getState().push('s2');
    await Promise.resolve();
    expect(sent).toEqual(['s0']);
    release();
    await Promise.all([first, second, third]);
    expect(sent).toEqual(['s0', 's2']);
  });

  it('signed out, joining asks to sign in and calls nothing', async () => {
    useAuthStore.setState({ token: null, user: null });
    await useOnlineDuelStore.getState().quickJoin('pong');
    expect(useOnlineDuelStore.getState().error).toBe('Connecte-toi pour jouer en ligne.');
    await useOnlineDuelStore.getState().joinCode('AB2CDE');
    expect(b.calls).toEqual([]);
  });

  it('quick match waits, polls every 2 s through a failure, then is matched', async () => {
    vi.useFakeTimers();
    b.handle('minigame_net_quick_join', () => ({ status: 'waiting', session: null }));
    const answers: (() => unknown)[] = [
      () => { throw new Error('Réseau coupé'); },
      () => ({ status: 'waiting', session: null }),
      () => ({ status: 'matched', session: session({ status: 'active', role: 'guest', opponent_id: 9, opponent_pseudo: 'Bob' }) }),
    ];
    b.handle('minigame_net_status', () => answers.shift()!());
    await useOnlineDuelStore.getState().quickJoin('reversi');
    expect(useOnlineDuelStore.getState().queueStatus).toBe('waiting');
    expect(b.callsOf('minigame_net_quick_join')).toEqual([{ token: 'tok', gameSlug: 'reversi' }]);
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS - 1);
    expect(b.callsOf('minigame_net_status')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(useOnlineDuelStore.getState().error).toBe('Réseau coupé');
    await vi.advanceTimersByTimeAsync(2 * STATUS_POLL_MS);
    const s = useOnlineDuelStore.getState();
    expect(s.queueStatus).toBe('matched');
    expect(s.session?.opponentPseudo).toBe('Bob');
    await vi.advanceTimersByTimeAsync(3 * STATUS_POLL_MS);
    expect(b.callsOf('minigame_net_status')).toHaveLength(3);
  });

  it('cancelling stops the poll and leaves the queue', async () => {
    vi.useFakeTimers();
    b.handle('minigame_net_quick_join', () => ({ status: 'waiting', session: null }));
    b.handle('minigame_net_status', () => ({ status: 'waiting', session: null }));
    b.handle('minigame_net_cancel', () => null);
    await useOnlineDuelStore.getState().quickJoin('pong');
    await useOnlineDuelStore.getState().cancelQueue();
    await vi.advanceTimersByTimeAsync(3 * STATUS_POLL_MS);
    expect(b.callsOf('minigame_net_status')).toHaveLength(0);
    expect(b.callsOf('minigame_net_cancel')).toHaveLength(1);
    expect(useOnlineDuelStore.getState().queueStatus).toBe('idle');
  });

  it('a code typed with spaces and lower case joins upper-cased', async () => {
    b.handle('minigame_net_join_code', () => session({ role: 'guest', status: 'active', opponent_id: 8, opponent_pseudo: 'Hôte' }));
    await useOnlineDuelStore.getState().joinCode(' ab2cde ');
    expect(b.callsOf('minigame_net_join_code')).toEqual([{ token: 'tok', code: 'AB2CDE' }]);
    expect(useOnlineDuelStore.getState().session?.status).toBe('active');
    expect(useOnlineDuelStore.getState().hostingCode).toBeNull();
  });

  it('a refused code is shown as the error', async () => {
    b.fail('minigame_net_join_code', 'Code introuvable.');
    await useOnlineDuelStore.getState().joinCode('ZZZZ');
    expect(useOnlineDuelStore.getState().error).toBe('Code introuvable.');
    expect(useOnlineDuelStore.getState().session).toBeNull();
  });

  it('a host keeps the code while open and drops it once the guest arrives', async () => {
    b.handle('minigame_net_create', () => session());
    const pulls = [
      { session: session(), opponent_payload: null, opponent_updated_at: null },
      { session: session({ status: 'active', guest_user: 9, opponent_id: 9, opponent_pseudo: 'Bob' }), opponent_payload: '{"seq":0}', opponent_updated_at: '2026-01-01 10:00:00' },
    ];
    b.handle('minigame_net_pull', () => pulls.shift());
    await useOnlineDuelStore.getState().createCode('tictactoe');
    expect(useOnlineDuelStore.getState().hostingCode).toBe('AB2CDE');
    await useOnlineDuelStore.getState().pull();
    expect(useOnlineDuelStore.getState().hostingCode).toBe('AB2CDE');
    const r = await useOnlineDuelStore.getState().pull();
    expect(r?.opponentPayload).toBe('{"seq":0}');
    expect(useOnlineDuelStore.getState().session?.status).toBe('active');
    expect(useOnlineDuelStore.getState().hostingCode).toBeNull();
  });

  it('leaving resets everything and a failed leave is ignored', async () => {
    b.handle('minigame_net_create', () => session());
    b.fail('minigame_net_leave', 'Session inconnue');
    await useOnlineDuelStore.getState().createCode('pong');
    await useOnlineDuelStore.getState().leave();
    expect(b.callsOf('minigame_net_leave')).toEqual([{ token: 'tok', sessionId: 41 }]);
    expect(useOnlineDuelStore.getState()).toMatchObject({ session: null, hostingCode: null, error: null, queueStatus: 'idle' });
  });
});

describe('duel results', () => {
  const ledger = (rows: { reason: string; ref_id: string | null }[]) => ({ balance: 100, ledger: rows.map((r, i) => ledgerEntry({ id: i, delta: 10, ...r })) });
  const noPause = () => Promise.resolve();

  it('the win waits for its own duel_win row', async () => {
    const answers = [
      ledger([]),
      ledger([{ reason: 'duel_win', ref_id: '40' }, { reason: 'duel_loss', ref_id: '41' }]),
      ledger([{ reason: 'duel_win', ref_id: '41' }]),
    ];
    b.handle('gems_get', () => answers.shift() ?? ledger([{ reason: 'duel_win', ref_id: '41' }]));
    expect(await awaitDuelWin(41, () => false, noPause)).toBe(true);
    // Three checks, then the wallet's own reload.
    expect(b.callsOf('gems_get')).toHaveLength(4);
  });

  it('without the row after six checks, no win is announced', async () => {
    b.handle('gems_get', () => ledger([{ reason: 'duel_win', ref_id: '4' }]));
    expect(await awaitDuelWin(41, () => false, noPause)).toBe(false);
    expect(b.callsOf('gems_get')).toHaveLength(7);
  });

  it('a closed frame stops waiting', async () => {
    b.handle('gems_get', () => ledger([]));
    expect(await awaitDuelWin(41, () => true, noPause)).toBe(false);
    expect(b.callsOf('gems_get')).toHaveLength(0);
  });

  it.each([
    ['paid', { settled: true, stake: 10, loser_paid: 10, quenzo_topup: 0, loser_balance: 5, winner_id: 9 }, 10],
    ['already settled', { settled: false, stake: 10, loser_paid: 0, quenzo_topup: 0, loser_balance: 5, winner_id: 9 }, null],
  ])('a loss %s', async (_name, reply, paid) => {
    b.handle('minigame_duel_settle', () => reply);
    b.handle('gems_get', () => ledger([]));
    expect((await settleLoss(41))?.loserPaid ?? null).toBe(paid);
    expect(b.callsOf('minigame_duel_settle')).toEqual([{ token: 'tok', sessionId: 41 }]);
    expect(b.callsOf('gems_get')).toHaveLength(1);
  });

  it('a failed settlement still re-reads the balance', async () => {
    b.fail('minigame_duel_settle', 'Session inconnue');
    b.handle('gems_get', () => ledger([]));
    expect(await settleLoss(41)).toBeNull();
    expect(b.callsOf('gems_get')).toHaveLength(1);
  });
});
