// The practice queue's state: ratings, match history and preferences are kept
// per account; the queue, the pending match and the lobby live in memory only.
// The timed steps (the opponent's bans, the scripted server start-up) stop
// when the lobby they belong to is gone.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keepPerAccount, onAccountSwitch } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';
import { GAME_IDS, MAP_POOLS, SERVER_IMAGES, isGame, isMode, isRegion, modeOf, type GameId, type ModeId, type RegionId } from './data';
import { useIntegrityStore } from './integrity';
import {
  DEFAULT_RATING, applyBan, mockTickets, playersNeeded, newLobby, pickMatch, resolveMatch, serverScript,
  type Lobby, type MatchResult, type PendingMatch, type Rand, type Rating, type Ticket,
} from './logic';

export interface Prefs { game: GameId; mode: ModeId; region: RegionId }
export const DEFAULT_PREFS: Prefs = { game: 'cs2', mode: 'solo', region: 'eu' };
const MAX_HISTORY = 50;
export const B_BAN_DELAY_MS = 600;

interface MatchmakingState {
  ratings: Record<GameId, Rating>;
  history: MatchResult[];
  prefs: Prefs;
  tickets: Ticket[];
  selfTicket: Ticket | null;
  pending: PendingMatch | null;
  lobby: Lobby | null;
  /** The result just played, shown until "Continuer". */
  lastResult: MatchResult | null;
  actions: {
    joinQueue(userId: string, username: string, game: GameId, mode: ModeId, region: RegionId): void;
    leaveQueue(): void;
    refreshMockTickets(): void;
    tickMatchmaker(): 'matched' | 'no-op';
    acceptMatch(): void;
    vetoMap(map: string): boolean;
    provisionServer(): void;
    resolveLobby(username: string): MatchResult | null;
    abandonLobby(): void;
    setPref<K extends keyof Prefs>(key: K, value: Prefs[K]): void;
    resetRating(game: GameId): void;
    dismissResult(): void;
  };
}

let rand: Rand = Math.random;
let now = () => Date.now();
/** Fixes the draws and the clock (tests). */
export function setMatchmakingDrawsForTests(r: Rand, clock?: () => number) {
  rand = r;
  if (clock) now = clock;
}

// Timed steps of the current lobby; cleared when it ends or the account changes.
const timers = new Set<ReturnType<typeof setTimeout>>();
function later(ms: number, fn: () => void) {
  const id = setTimeout(() => {
    timers.delete(id);
    fn();
  }, ms);
  timers.add(id);
}
function stopTimers() {
  for (const id of timers) clearTimeout(id);
  timers.clear();
}
onAccountSwitch(stopTimers);

const defaultRatings = () => Object.fromEntries(GAME_IDS.map((g) => [g, { ...DEFAULT_RATING }])) as Record<GameId, Rating>;
const fresh = () => ({ ratings: defaultRatings(), history: [] as MatchResult[], prefs: { ...DEFAULT_PREFS }, tickets: [] as Ticket[], selfTicket: null, pending: null, lobby: null, lastResult: null });

const finite = (v: unknown, lo: number, hi: number): v is number => typeof v === 'number' && Number.isFinite(v) && v >= lo && v <= hi;

/** Stored ratings over the defaults: a game missing or malformed starts at 1500. */
function storedRatings(v: unknown): Record<GameId, Rating> {
  const out = defaultRatings();
  if (!v || typeof v !== 'object') return out;
  for (const g of GAME_IDS) {
    const r = (v as Record<string, Partial<Rating>>)[g];
    if (r && finite(r.rating, 0, 10_000) && finite(r.rd, 0, 350) && finite(r.vol, 0, 1)) out[g] = { rating: r.rating, rd: r.rd, vol: r.vol };
  }
  return out;
}
function storedPrefs(v: unknown): Prefs {
  const p = (v && typeof v === 'object' ? v : {}) as Record<string, unknown>;
  return { game: isGame(p.game) ? p.game : DEFAULT_PREFS.game, mode: isMode(p.mode) ? p.mode : DEFAULT_PREFS.mode, region: isRegion(p.region) ? p.region : DEFAULT_PREFS.region };
}
function storedHistory(v: unknown): MatchResult[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((m): m is MatchResult => !!m && typeof m === 'object' && typeof m.id === 'string' && isGame(m.game) && Number.isFinite(m.endedAt) && !!m.stats && Array.isArray(m.stats.teamA) && Array.isArray(m.stats.teamB))
    .slice(0, MAX_HISTORY);
}

export const useMatchmakingStore = keepPerAccount(create<MatchmakingState>()(
  persist(
    (set, get) => {
      const regenerate = (prefs: Prefs) => mockTickets(prefs.game, prefs.mode, prefs.region, get().ratings[prefs.game].rating, now(), rand);
      /** A fresh list for the scope when what is left of it cannot make a match. */
      const topUp = () => {
        const { prefs, tickets } = get();
        const inScope = tickets.filter((t) => t.game === prefs.game && t.mode === prefs.mode && t.region === prefs.region).length;
        if (inScope < playersNeeded(prefs.mode)) set({ tickets: regenerate(prefs) });
      };
      const clearMatch = () => {
        stopTimers();
        set({ selfTicket: null, pending: null, lobby: null });
        topUp();
      };
      /** Runs `fn` on the lobby only while it is still the one of `ticketId`. */
      const onLobby = (ticketId: string, fn: (lobby: Lobby) => Partial<Lobby> | null) => {
        const lobby = get().lobby;
        if (!lobby || lobby.ticketId !== ticketId) return;
        const change = fn(lobby);
        if (change) set({ lobby: { ...lobby, ...change } });
      };
      const banForB = (ticketId: string, step: number) =>
        onLobby(ticketId, (lobby) => {
          if (lobby.vetoStep !== step || lobby.veto[step]?.team !== 'B') return null;
          const left = MAP_POOLS[lobby.game].filter((m) => !lobby.vetoedMaps.includes(m));
          if (!left.length) return null;
          return applyBan(lobby, left[Math.floor(rand() * left.length)], 'B');
        });
      return {
        ...fresh(),
        actions: {
          joinQueue: (userId, username, game, mode, region) => {
            const st = get();
            if (st.selfTicket || st.lobby) return;
            const prefs = { game, mode, region };
            const scopeChanged = prefs.game !== st.prefs.game || prefs.mode !== st.prefs.mode || prefs.region !== st.prefs.region;
            // The list is kept, unless it can no longer make a match of this
            // scope (its players left with the previous match).
            const inScope = st.tickets.filter((t) => t.game === game && t.mode === mode && t.region === region).length;
            const tickets = !scopeChanged && inScope >= playersNeeded(mode) ? st.tickets : regenerate(prefs);
            const at = now();
            const selfTicket: Ticket = {
              id: `self_${at.toString(36)}`, userId, username, game, mode, region,
              rating: Math.round(st.ratings[game].rating), partySize: modeOf(mode).partySize, joinedAt: at, isSelf: true,
            };
            set({ prefs, tickets, selfTicket, pending: null, lastResult: null });
          },
          leaveQueue: clearMatch,
          refreshMockTickets: () => {
            if (get().selfTicket) return;
            set({ tickets: regenerate(get().prefs) });
          },
          tickMatchmaker: () => {
            const { selfTicket, pending, lobby, tickets } = get();
            if (!selfTicket || pending || lobby) return 'no-op';
            const at = now();
            const found = pickMatch(selfTicket, tickets, at);
            if (!found) return 'no-op';
            const taken = new Set([...found.teammates, ...found.opponents].map((t) => t.id));
            const players = (list: Ticket[]) => list.map((t) => ({ username: t.username, rating: t.rating }));
            set({
              tickets: tickets.filter((t) => !taken.has(t.id)),
              pending: { ticketId: selfTicket.id, foundAt: at, teammates: players(found.teammates), opponents: players(found.opponents) },
            });
            return 'matched';
          },
          acceptMatch: () => {
            const { pending, selfTicket, lobby } = get();
            if (!pending || !selfTicket || lobby) return;
            set({ lobby: newLobby(pending, selfTicket, SERVER_IMAGES[selfTicket.game].image, rand) });
          },
          vetoMap: (map) => {
            const lobby = get().lobby;
            if (!lobby) return false;
            const next = applyBan(lobby, map, 'A');
            if (!next) return false;
            set({ lobby: next });
            if (next.veto[next.vetoStep]?.team === 'B') later(B_BAN_DELAY_MS, () => banForB(next.ticketId, next.vetoStep));
            return true;
          },
          provisionServer: () => {
            const lobby = get().lobby;
            if (!lobby || !lobby.selectedMap || lobby.serverPhase !== 'pending') return;
            let at = 0;
            set({ lobby: { ...lobby, serverPhase: 'pulling' } });
            for (const step of serverScript(lobby, rand)) {
              at += step.delayMs;
              later(at, () => onLobby(lobby.ticketId, (l) => ({ serverLogs: [...l.serverLogs, step.line], ...(step.phase ? { serverPhase: step.phase } : {}) })));
            }
          },
          resolveLobby: (username) => {
            const { lobby, ratings, history } = get();
            // The button is only enabled then; the store holds to it as well.
            if (!lobby || lobby.serverPhase !== 'ready' || !lobby.selectedMap || useIntegrityStore.getState().phase !== 'clean') return null;
            const { result, rating } = resolveMatch(lobby, { username, rating: ratings[lobby.game] }, now(), rand);
            stopTimers();
            set({
              ratings: { ...ratings, [lobby.game]: rating },
              history: [result, ...history].slice(0, MAX_HISTORY),
              selfTicket: null, pending: null, lobby: null, lastResult: result,
            });
            topUp();
            useIntegrityStore.getState().actions.postMatchAnalyze(result.game, result.selfWonDraw, result.durationMs);
            return result;
          },
          abandonLobby: clearMatch,
          setPref: (key, value) => {
            if (get().selfTicket || get().lobby) return;
            const prefs = { ...get().prefs, [key]: value };
            if (prefs[key] === get().prefs[key]) return;
            set({ prefs, tickets: regenerate(prefs) });
          },
          resetRating: (game) => set({ ratings: { ...get().ratings, [game]: { ...DEFAULT_RATING } } }),
          dismissResult: () => set({ lastResult: null }),
        },
      };
    },
    persistedForAccount('qu3nzo.matchmaking', 1, ({ ratings, history, prefs }: MatchmakingState) => ({ ratings, history, prefs }), {
      merge: (stored, current) => {
        const s = (stored && typeof stored === 'object' ? stored : {}) as Record<string, unknown>;
        return { ...current, ratings: storedRatings(s.ratings), history: storedHistory(s.history), prefs: storedPrefs(s.prefs) };
      },
    }),
  ),
));

export function resetMatchmakingForTests() {
  stopTimers();
  useMatchmakingStore.setState(fresh());
}
