// The tournaments screen's state (kept in memory only): the list, the brackets
// and seeded rosters by tournament, the server given to each, and what is loading.
import type { PlayerInput } from '../../generated/competition.records';
import { create } from 'zustand';
import { errorText } from '../../shell/bridge';
import { tournamentsApi, type Bracket, type NewSimpleTournament, type SimpleTournament } from './api';

export type RosterEntry = PlayerInput;
export interface SeededEntry extends RosterEntry { seed: number }

interface TournamentsState {
  tournaments: SimpleTournament[];
  brackets: Record<string, Bracket>;
  rosters: Record<string, SeededEntry[]>;
  assignedServers: Record<string, string>;
  loading: boolean;
  createLoading: boolean;
  bracketLoading: Record<string, boolean>;
  seedLoading: boolean;
  error: string | null;
  load(): Promise<void>;
  create(t: NewSimpleTournament): Promise<SimpleTournament>;
  bracket(t: SimpleTournament): Promise<Bracket | null>;
  assign(tournamentId: string, serverId: string): Promise<boolean>;
  seed(tournamentId: string, players: RosterEntry[], maxPlayers: number): Promise<SeededEntry[] | null>;
  clearSeed(tournamentId: string): void;
  setError(e: string | null): void;
}

const initial = { tournaments: [], brackets: {}, rosters: {}, assignedServers: {}, loading: false, createLoading: false, bracketLoading: {}, seedLoading: false, error: null };

export const useTournamentsStore = create<TournamentsState>()((set, get) => ({
  ...initial,
  // A failed list load keeps what was shown.
  load: async () => {
    set({ loading: true });
    try {
      // Tournaments made on this device may be unknown to the back end's list: they stay after the listed ones.
      const listed = await tournamentsApi.list();
      const ids = new Set(listed.map((t) => t.id));
      set((s) => ({ tournaments: [...listed, ...s.tournaments.filter((t) => !ids.has(t.id))] }));
    } catch {
      /* the previous list stays */
    } finally {
      set({ loading: false });
    }
  },
  create: async (t) => {
    set({ createLoading: true });
    try {
      const made = await tournamentsApi.create(t);
      set((s) => ({ tournaments: [made, ...s.tournaments] }));
      return made;
    } finally {
      set({ createLoading: false });
    }
  },
  bracket: async (t) => {
    const cached = get().brackets[t.id];
    if (cached) return cached;
    if (get().bracketLoading[t.id]) return null;
    set((s) => ({ bracketLoading: { ...s.bracketLoading, [t.id]: true } }));
    try {
      const b = await tournamentsApi.generateBracket(t.id, t.maxPlayers, t.format);
      set((s) => ({ brackets: { ...s.brackets, [t.id]: b } }));
      return b;
    } catch (e) {
      set({ error: errorText(e) });
      return null;
    } finally {
      set((s) => ({ bracketLoading: { ...s.bracketLoading, [t.id]: false } }));
    }
  },
  assign: async (tournamentId, serverId) => {
    try {
      await tournamentsApi.assignServer(tournamentId, serverId);
      set((s) => ({ assignedServers: { ...s.assignedServers, [tournamentId]: serverId } }));
      return true;
    } catch (e) {
      set({ error: errorText(e) });
      return false;
    }
  },
  seed: async (tournamentId, players, maxPlayers) => {
    set({ seedLoading: true });
    try {
      const seeded = await tournamentsApi.seedPlayers(players, maxPlayers);
      set((s) => ({ rosters: { ...s.rosters, [tournamentId]: seeded } }));
      return seeded;
    } catch (e) {
      set({ error: errorText(e) });
      return null;
    } finally {
      set({ seedLoading: false });
    }
  },
  clearSeed: (tournamentId) => set((s) => {
    const rosters = { ...s.rosters };
    delete rosters[tournamentId];
    return { rosters };
  }),
  setError: (error) => set({ error }),
}));

export const resetTournamentsForTests = () => useTournamentsStore.setState({ ...initial });
