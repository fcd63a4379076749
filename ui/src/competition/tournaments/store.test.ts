import { beforeEach, describe, expect, it } from 'vitest';
import { signedInDouble } from '../testSupport';
import { toBracket, toSimpleTournament } from './api';
import { resetTournamentsForTests, useTournamentsStore } from './store';

const row = { id: '7', name: 'Cup', game: 'cs2', max_players: 8, format: 'double_elimination', status: 'open', owner_id: '0', created_at: '1' };
const t = toSimpleTournament(row);
const rawBracket = { tournament_id: '7', format: 'double_elimination', participants: 8, wb_rounds: 3, lb_rounds: 4, matches: [] };

const double = signedInDouble();
beforeEach(() => resetTournamentsForTests());

describe('tournaments store', () => {
  it('generates a bracket once, with the size and format of the tournament, then reads it from the cache', async () => {
    const b = double().handle('tournament_generate_bracket', () => rawBracket);
    const first = await useTournamentsStore.getState().bracket(t);
    expect(first).toEqual(toBracket(rawBracket));
    expect(await useTournamentsStore.getState().bracket(t)).toBe(first);
    expect(b.callsOf('tournament_generate_bracket')).toEqual([{ tournamentId: '7', participants: 8, format: 'double_elimination' }]);
  });
  it('puts a failed generation, seeding or assignment in the screen error and caches nothing', async () => {
    double().fail('tournament_generate_bracket', 'Format inconnu.').fail('tournament_assign_server', 'Serveur introuvable.').fail('tournament_seed_players', 'Trop de joueurs.');
    const st = useTournamentsStore.getState();
    expect(await st.bracket(t)).toBeNull();
    expect(useTournamentsStore.getState()).toMatchObject({ brackets: {}, error: 'Format inconnu.' });
    expect(await st.assign('7', 's1')).toBe(false);
    expect(useTournamentsStore.getState()).toMatchObject({ assignedServers: {}, error: 'Serveur introuvable.' });
    expect(await st.seed('7', [{ id: 'p-1', username: 'a', score: 90 }], 8)).toBeNull();
    expect(useTournamentsStore.getState()).toMatchObject({ rosters: {}, seedLoading: false, error: 'Trop de joueurs.' });
  });
  it('keeps the shown list when a reload fails', async () => {
    let calls = 0;
    double().handle('tournament_list', () => {
      calls += 1;
      if (calls > 1) throw new Error('down');
      return [row];
    });
    await useTournamentsStore.getState().load();
    await useTournamentsStore.getState().load();
    expect(useTournamentsStore.getState()).toMatchObject({ tournaments: [t], loading: false });
  });
  it('keeps a tournament created here when the back end lists none, and counts the creation', async () => {
    const b = double().handle('tournament_create', () => row).handle('tournament_list', () => []).handle('activity_track', () => null);
    await useTournamentsStore.getState().create({ name: 'Cup', game: 'cs2', maxPlayers: 8, format: 'double_elimination' });
    await useTournamentsStore.getState().load();
    expect(useTournamentsStore.getState().tournaments).toEqual([t]);
    expect(b.callsOf('tournament_create')).toEqual([{ token: 'tok', name: 'Cup', game: 'cs2', maxPlayers: 8, format: 'double_elimination' }]);
    expect(b.callsOf('activity_track').map((a) => a?.feature)).toEqual(['tournament_create']);
  });
  it('drops the seeding of a tournament when its roster changes', async () => {
    const b = double().handle('tournament_seed_players', () => [{ id: 'p-1', username: 'a', score: 90, seed: 1 }]);
    await useTournamentsStore.getState().seed('7', [{ id: 'p-1', username: 'a', score: 90 }], 8);
    expect(b.callsOf('tournament_seed_players')).toEqual([{ players: [{ id: 'p-1', username: 'a', score: 90 }], maxPlayers: 8 }]);
    expect(useTournamentsStore.getState().rosters['7']).toEqual([{ id: 'p-1', username: 'a', score: 90, seed: 1 }]);
    useTournamentsStore.getState().clearSeed('7');
    expect(useTournamentsStore.getState().rosters['7']).toBeUndefined();
  });
});
