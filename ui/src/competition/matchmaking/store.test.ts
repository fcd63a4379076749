import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { switchAccount } from '../../shell/stores/accountScope';
import { usePermissionsStore, resetTrustForTests, useTrustStore } from '../../accounts';
import { FLAGGED_DETAIL, resetIntegrityForTests, setIntegrityDrawsForTests, useIntegrityStore, type Incident } from './integrity';
import { DEFAULT_RATING, type MatchResult } from './logic';
import { resetMatchmakingForTests, setMatchmakingDrawsForTests, useMatchmakingStore } from './store';

const mm = () => useMatchmakingStore.getState();
const ac = () => useIntegrityStore.getState();
const trustScore = () => usePermissionsStore.getState().trustScore;
/** Repeatable draws (a small linear congruential generator). */
const seeded = (seed: number) => () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-12-19T20:00:00Z'));
  localStorage.clear();
  switchAccount('7');
  resetMatchmakingForTests();
  resetIntegrityForTests();
  resetTrustForTests();
  usePermissionsStore.setState({ trustScore: 60 });
  setMatchmakingDrawsForTests(seeded(42), () => Date.now());
  setIntegrityDrawsForTests(seeded(7));
});
afterEach(() => {
  switchAccount(null);
  vi.useRealTimers();
});

/** Queues, waits until matched, accepts: the lobby of a cs2 solo match. */
function intoLobby() {
  mm().actions.joinQueue('7', 'Moi', 'cs2', 'solo', 'eu');
  for (let i = 0; i < 20 && mm().actions.tickMatchmaker() === 'no-op'; i++) vi.advanceTimersByTime(1000);
  mm().actions.acceptMatch();
  return mm().lobby!;
}

describe('practice queue', () => {
  it('queues with the generated tickets, takes the nine players out of them and opens the lobby', () => {
    mm().actions.joinQueue('7', 'Moi', 'cs2', 'solo', 'eu');
    const { selfTicket, tickets } = mm();
    expect(selfTicket).toMatchObject({ id: `self_${Date.now().toString(36)}`, rating: 1500, partySize: 1, isSelf: true });
    expect(tickets).toHaveLength(13);
    // Queued: the scope and the generated list stay as they are.
    mm().actions.setPref('game', 'apex');
    mm().actions.refreshMockTickets();
    expect(mm().prefs.game).toBe('cs2');
    expect(mm().tickets).toBe(tickets);
    // Every generated rating is within 120: the window of 160 after 4 s takes them all.
    vi.advanceTimersByTime(4000);
    expect(mm().actions.tickMatchmaker()).toBe('matched');
    expect(mm().pending?.teammates).toHaveLength(4);
    expect(mm().pending?.opponents).toHaveLength(5);
    expect(mm().tickets).toHaveLength(4);
    expect(mm().actions.tickMatchmaker()).toBe('no-op');
    mm().actions.acceptMatch();
    expect(mm().lobby).toMatchObject({ game: 'cs2', serverPhase: 'pending', selectedMap: null, vetoStep: 0 });
  });

  it('lets team B ban 600 ms after team A, and ignores clicks during its step', () => {
    intoLobby();
    expect(mm().actions.vetoMap('Mirage')).toBe(true);
    expect(mm().actions.vetoMap('Nuke')).toBe(false);
    expect(mm().lobby?.vetoedMaps).toEqual(['Mirage']);
    vi.advanceTimersByTime(599);
    expect(mm().lobby?.vetoStep).toBe(1);
    vi.advanceTimersByTime(1);
    expect(mm().lobby?.vetoStep).toBe(2);
    expect(mm().lobby?.veto[1].map).not.toBe('Mirage');
    for (let i = 0; i < 2; i++) {
      const free = ['Mirage', 'Inferno', 'Nuke', 'Ancient', 'Anubis', 'Vertigo', 'Dust 2'].find((m) => !mm().lobby!.vetoedMaps.includes(m))!;
      mm().actions.vetoMap(free);
      vi.advanceTimersByTime(600);
    }
    expect(mm().lobby?.vetoedMaps).toHaveLength(6);
    expect(mm().lobby?.selectedMap).toBeTruthy();
    expect(mm().lobby?.vetoedMaps).not.toContain(mm().lobby?.selectedMap);
  });

  it('fills the scope again once a match took its players, so the next queue can match', () => {
    const scope = () => mm().tickets.filter((t) => t.game === 'cs2' && t.mode === 'solo' && t.region === 'eu');
    intoLobby();
    expect(scope()).toHaveLength(0);
    mm().actions.abandonLobby();
    expect(scope()).toHaveLength(9);
    // A list that lost players some other way is filled when queuing.
    useMatchmakingStore.setState({ tickets: scope().slice(0, 3) });
    mm().actions.joinQueue('7', 'Moi', 'cs2', 'solo', 'eu');
    expect(scope()).toHaveLength(9);
  });

  it("drops B's ban and the server log once the lobby is abandoned", () => {
    intoLobby();
    mm().actions.vetoMap('Mirage');
    mm().actions.abandonLobby();
    vi.advanceTimersByTime(5000);
    expect([mm().lobby, mm().selfTicket, mm().pending]).toEqual([null, null, null]);
  });

  it('plays the server log to "Match server READY", and launches only when the scan is clean', async () => {
    const lobby = intoLobby();
    useMatchmakingStore.setState({ lobby: { ...lobby, veto: [], selectedMap: 'Nuke' } });
    mm().actions.provisionServer();
    mm().actions.provisionServer();
    expect(mm().lobby?.serverPhase).toBe('pulling');
    vi.advanceTimersByTime(1499);
    expect(mm().lobby?.serverLogs).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(mm().lobby?.serverPhase).toBe('starting');
    vi.advanceTimersByTime(1599);
    expect(mm().lobby?.serverPhase).toBe('starting');
    vi.advanceTimersByTime(1);
    expect(mm().lobby?.serverPhase).toBe('ready');
    expect(mm().lobby?.serverLogs).toHaveLength(7);
    expect(mm().lobby?.serverLogs.at(-1)).toBe(`Match server READY on port ${lobby.serverPort}`);
    expect(mm().actions.resolveLobby('Moi')).toBeNull();
    const scan = ac().actions.runIntegrityScan();
    await vi.advanceTimersByTimeAsync(6 * 480);
    expect(await scan).toBe('clean');
    const result = mm().actions.resolveLobby('Moi')!;
    expect(result).toMatchObject({ ratingBefore: 1500, map: 'Nuke' });
    expect(mm().ratings.cs2.rating).not.toBe(1500);
    expect(mm().history[0]).toBe(result);
    expect([mm().lobby, mm().selfTicket, mm().lastResult]).toEqual([null, null, result]);
  });

  it('keeps ratings, history and preferences for the account, and nothing of the queue', async () => {
    const lobby = intoLobby();
    useMatchmakingStore.setState({ lobby: { ...lobby, veto: [], selectedMap: 'Nuke', serverPhase: 'ready' }, history: [] });
    useIntegrityStore.setState({ phase: 'clean' });
    mm().actions.resolveLobby('Moi');
    const saved = JSON.parse(localStorage.getItem('qu3nzo.matchmaking@7')!);
    expect(saved.version).toBe(1);
    expect(Object.keys(saved.state).sort()).toEqual(['history', 'prefs', 'ratings']);
    switchAccount('8');
    await Promise.resolve();
    expect(mm().history).toEqual([]);
    expect(mm().ratings.cs2).toEqual(DEFAULT_RATING);
    switchAccount('7');
    await Promise.resolve();
    expect(mm().history).toHaveLength(1);
    expect(mm().ratings.cs2.rating).not.toBe(1500);
  });

  it('fills in what a stored copy lacks and drops what is malformed', async () => {
    const match = (i: number) => ({ id: `m_${i}`, game: 'cs2', endedAt: i, stats: { teamA: [], teamB: [], mvpName: '', roundScores: [] } }) as unknown as MatchResult;
    localStorage.setItem('qu3nzo.matchmaking@9', JSON.stringify({
      version: 1,
      state: { ratings: { apex: { rating: 1800, rd: 90, vol: 0.06 }, lol: { rating: 'x' } }, history: [{ id: 3 }, ...Array.from({ length: 60 }, (_, i) => match(i))], prefs: { region: 'na', game: 'tetris' } },
    }));
    switchAccount('9');
    await Promise.resolve();
    expect(mm().ratings.apex).toEqual({ rating: 1800, rd: 90, vol: 0.06 });
    expect(mm().ratings.lol).toEqual(DEFAULT_RATING);
    expect(mm().ratings.valorant).toEqual(DEFAULT_RATING);
    expect(mm().history).toHaveLength(50);
    expect(mm().history[0].id).toBe('m_0');
    expect(mm().prefs).toEqual({ game: 'cs2', mode: 'solo', region: 'na' });
  });

  it('resets one game only', () => {
    useMatchmakingStore.setState({ ratings: { ...mm().ratings, cs2: { rating: 1700, rd: 80, vol: 0.06 }, apex: { rating: 1300, rd: 80, vol: 0.06 } } });
    mm().actions.resetRating('cs2');
    expect(mm().ratings.cs2).toEqual(DEFAULT_RATING);
    expect(mm().ratings.apex.rating).toBe(1300);
  });
});

describe('integrity checks', () => {
  const scan = async () => {
    const p = ac().actions.runIntegrityScan();
    await vi.advanceTimersByTimeAsync(6 * 480);
    return p;
  };

  it('passes every check, then with the simulation switch fails Process Scan only and raises a critical incident', async () => {
    expect(await scan()).toBe('clean');
    const fingerprint = ac().lastScan!.fingerprint;
    expect(fingerprint).toMatch(/^[0-9a-f]{16}$/);
    ac().actions.setSimulateFlagged(true);
    expect(await scan()).toBe('flagged');
    expect(ac().lastScan!.results.filter((r) => !r.ok)).toEqual([{ id: 'process_scan', ok: false, detail: FLAGGED_DETAIL }]);
    expect(ac().lastScan!.fingerprint).toBe(fingerprint);
    expect(ac().incidents[0]).toMatchObject({ kind: 'signature', severity: 'critical', reason: 'Signature cheat détectée', trustImpact: -40, banDays: 7, status: 'pending', game: 'global' });
    expect(trustScore()).toBe(20);
    expect(useTrustStore.getState().bannedUntil).toBe(ac().incidents[0].timestamp + 7 * 24 * 3600_000);
  });

  it('gives the trust back on appeal and clears the ban; a second appeal or one on a confirmed incident changes nothing', async () => {
    ac().actions.setSimulateFlagged(true);
    await scan();
    const id = ac().incidents[0].id;
    expect(ac().actions.dismissIncident(id)).toBe(true);
    expect(trustScore()).toBe(60);
    expect(useTrustStore.getState().bannedUntil).toBeNull();
    expect(useTrustStore.getState().impactLog[0]).toMatchObject({ delta: 40, reason: 'anticheat_signature', detail: 'Appeal accepté · Signature cheat détectée' });
    expect(ac().actions.dismissIncident(id)).toBe(false);
    expect(trustScore()).toBe(60);

    vi.advanceTimersByTime(1);
    ac().actions.setSimulateFlagged(false);
    const stats = ac().actions.postMatchAnalyze('apex', 1, 5 * 60_000)!;
    expect(ac().actions.resolveIncident(stats.id)).toBe(true);
    expect(ac().actions.dismissIncident(stats.id)).toBe(false);
    expect(ac().incidents.find((i) => i.id === stats.id)?.status).toBe('resolved');
    expect(trustScore()).toBe(50);
  });

  it.each([
    [true, 1, 30, 'behavior', 'Aim-snap statistiquement improbable', -20],
    [false, 1, 5, 'stats', 'Match anormalement court', -10],
    [false, 1, 30, null, null, 0],
    [true, 0, 5, null, null, 0],
    [false, 0.5, 5, null, null, 0],
  ] as const)('after a match (simulation %s, score %f, %i min) raises %s', (flag, score, minutes, kind, reason, impact) => {
    ac().actions.setSimulateFlagged(flag);
    const incident: Incident | null = ac().actions.postMatchAnalyze('valorant', score, minutes * 60_000);
    expect(incident?.kind ?? null).toBe(kind);
    expect(incident?.reason ?? null).toBe(reason);
    if (incident) expect(incident).toMatchObject({ game: 'valorant', banDays: 0 });
    expect(trustScore()).toBe(60 + impact);
  });

  it('stops a running scan when the account changes', async () => {
    const p = ac().actions.runIntegrityScan();
    await vi.advanceTimersByTimeAsync(500);
    switchAccount('8');
    await vi.advanceTimersByTimeAsync(3000);
    expect(await p).toBe('idle');
    expect(ac().phase).toBe('idle');
    expect(ac().lastScan).toBeNull();
  });

  it('keeps incidents and the switch for the account, at most 50, newest first', () => {
    ac().actions.setSimulateFlagged(true);
    for (let i = 0; i < 55; i++) ac().actions.postMatchAnalyze('cs2', 1, 30 * 60_000);
    expect(ac().incidents).toHaveLength(50);
    expect(new Set(ac().incidents.map((i) => i.id)).size).toBe(50);
    const saved = JSON.parse(localStorage.getItem('qu3nzo.anticheat@7')!);
    expect(saved.version).toBe(1);
    expect(Object.keys(saved.state).sort()).toEqual(['incidents', 'simulateFlagged']);
    expect(saved.state.simulateFlagged).toBe(true);
    ac().actions.clearAll();
    expect(ac().incidents).toEqual([]);
  });
});
