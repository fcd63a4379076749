import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tournamentsApi, toSimpleTournament, type Bracket } from './api';
import { resetTournamentsForTests, useTournamentsStore } from './store';

const t = toSimpleTournament({ id: '7', name: 'Cup', game: 'cs2', max_players: 8, format: 'double_elimination', status: 'open' });
const bracket: Bracket = { tournamentId: '7', format: 'double_elimination', participants: 8, wbRounds: 3, lbRounds: 4, matches: [] };

beforeEach(() => resetTournamentsForTests());
afterEach(() => vi.restoreAllMocks());

describe('tournaments store', () => {
  it('generates a bracket once, with the size and format of the tournament, then reads it from the cache', async () => {
    const gen = vi.spyOn(tournamentsApi, 'generateBracket').mockResolvedValue(bracket);
    const st = useTournamentsStore.getState();
    expect(await st.bracket(t)).toBe(bracket);
    expect(await useTournamentsStore.getState().bracket(t)).toBe(bracket);
    expect(gen).toHaveBeenCalledTimes(1);
    expect(gen).toHaveBeenCalledWith('7', 8, 'double_elimination');
  });
  it('puts a failed generation, seeding or assignment in the screen error and caches nothing', async () => {
    vi.spyOn(tournamentsApi, 'generateBracket').mockRejectedValue(new Error('Format inconnu.'));
    vi.spyOn(tournamentsApi, 'assignServer').mockRejectedValue(new Error('Serveur introuvable.'));
    const st = useTournamentsStore.getState();
    expect(await st.bracket(t)).toBeNull();
    expect(useTournamentsStore.getState()).toMatchObject({ brackets: {}, error: 'Format inconnu.' });
    expect(await st.assign('7', 's1')).toBe(false);
    expect(useTournamentsStore.getState()).toMatchObject({ assignedServers: {}, error: 'Serveur introuvable.' });
  });
  it('keeps the shown list when a reload fails', async () => {
    vi.spyOn(tournamentsApi, 'list').mockResolvedValueOnce([t]).mockRejectedValueOnce(new Error('down'));
    await useTournamentsStore.getState().load();
    await useTournamentsStore.getState().load();
    expect(useTournamentsStore.getState()).toMatchObject({ tournaments: [t], loading: false });
  });
  it('keeps a tournament created here when the back end lists none', async () => {
    vi.spyOn(tournamentsApi, 'create').mockResolvedValue(t);
    vi.spyOn(tournamentsApi, 'list').mockResolvedValue([]);
    await useTournamentsStore.getState().create({ name: 'Cup', game: 'cs2', maxPlayers: 8, format: 'double_elimination' });
    await useTournamentsStore.getState().load();
    expect(useTournamentsStore.getState().tournaments).toEqual([t]);
  });
  it('drops the seeding of a tournament when its roster changes', async () => {
    vi.spyOn(tournamentsApi, 'seedPlayers').mockResolvedValue([{ id: 'p-1', username: 'a', score: 90, seed: 1 }]);
    await useTournamentsStore.getState().seed('7', [{ id: 'p-1', username: 'a', score: 90 }], 8);
    expect(useTournamentsStore.getState().rosters['7']).toHaveLength(1);
    useTournamentsStore.getState().clearSeed('7');
    expect(useTournamentsStore.getState().rosters['7']).toBeUndefined();
  });
});
