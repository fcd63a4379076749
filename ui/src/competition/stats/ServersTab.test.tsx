import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { BridgeDouble } from '../../shell/bridge/double';
import { partyFlags, partyRecord } from '../../parties/testing';
import { signedInDouble } from '../testSupport';
import { useGroupsStore } from '../../groups';
import { groupSummary } from '../../groups/testing';
import { rconConfigRecord, rconOpened, sftpConfigRecord, sftpEntryRecord } from '../../servers/testing';
// The servers area fills the slot of the servers' live panels, and the tools
// area their Palworld rankings.
import '../../servers';
import '../../tools';
import { GameStats } from './GameStats';
import { ScopeCs2Section, ScopeGameServersSection, ScopePalworldSection } from './ScopeSections';

const double = signedInDouble();
let b: BridgeDouble;

const STEVE = '11111111-2222-3333-4444-555555555555';
const ALEX = 'aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee';
const NOTCH = '99999999-8888-7777-6666-555555555555';
const file = (custom: Record<string, number>, used: Record<string, number> = {}) =>
  JSON.stringify({ stats: { 'minecraft:custom': Object.fromEntries(Object.entries(custom).map(([k, v]) => [`minecraft:${k}`, v])), 'minecraft:used': used } });

/** Two Minecraft servers of the group, each with its own files. */
const trees: Record<number, Record<string, string>> = {
  1: {
    'usercache.json': JSON.stringify([{ name: 'Steve', uuid: STEVE }, { name: 'Alex', uuid: ALEX }]),
    [`world/stats/${STEVE}.json`]: file({ play_time: 7200, player_kills: 2, mob_kills: 10 }, { 'minecraft:diamond_sword': 4 }),
    [`world/stats/${ALEX}.json`]: file({ play_time: 1200, mob_kills: 30, deaths: 3 }),
    'logs/latest.log': '[10:00:00] [Server thread/INFO]: Alex was slain by Steve using [Épée]\n',
  },
  2: {
    'usercache.json': JSON.stringify([{ name: 'Notch', uuid: NOTCH }]),
    [`world/stats/${NOTCH}.json`]: file({ play_time: 600, mob_kills: 5 }),
  },
};
const party = (id: number) => partyRecord({ id, title: `Serveur ${id}`, party_type: 'dedicated', status: 'open', game_slug: 'minecraft', group_id: 'g1', host_user_id: 3, host_pseudo: 'hôte', location_country: 'France', location_city: id === 1 ? 'Lyon' : 'Paris' });

beforeEach(() => {
  b = double();
  useGroupsStore.getState().actions.setGroups([]);
  b.handle('group_my_list', () => [groupSummary({ id: 'g1', name: 'Minecraft', kind: 'game', role: 'member' })]);
  b.handle('group_party_flags_get', () => partyFlags({ stats: true, matchmaking: false, tournament: false }));
  b.handle('game_grades_get', () => null);
  b.handle('profile_get_games', () => [{ provider: 'minecraft', handle: 'STEVE' }]);
  b.handle('parties_global_list', () => [party(1), party(2), { ...party(3), game_slug: 'valheim' }, { ...party(4), party_type: 'community' }]);
  b.handle('party_sftp_config_get', (a) => sftpConfigRecord({ id: 1, party_id: Number(a?.partyId), protocol: 'sftp', host: 'h', port: 22, username: 'u', base_path: '/srv', has_password: true }));
  b.handle('party_sftp_list_dir', (a) => {
    const tree = trees[Number(a?.partyId)] ?? {};
    const prefix = `${String(a?.path)}/`;
    const names = Object.keys(tree).filter((p) => p.startsWith(prefix)).map((p) => p.slice(prefix.length));
    if (!names.length) throw new Error('No such file');
    return names.map((name) => sftpEntryRecord({ name, path: `${prefix}${name}`, is_dir: false }));
  });
  b.handle('party_sftp_read_file', (a) => {
    const content = trees[Number(a?.partyId)]?.[String(a?.path)];
    if (content === undefined) throw new Error('No such file');
    return { path: a?.path, content, size_bytes: content.length, is_binary: false, truncated: false };
  });
  b.handle('party_stats_get', () => []);
  b.handle('party_stats_put', () => null);
  b.handle('find_users_by_names', () => [{ user_id: '7', username: 'Steve', avatar_url: null, nickname: null, username_style: null }]);
});

const rowNames = () => [...screen.getByTestId('mc-board').querySelectorAll('tbody tr[data-player]')].map((r) => r.getAttribute('data-player'));

describe('the Minecraft leaderboard across servers', () => {
  it('ranks the players of every server of the game, marks my own row and stores the readings', async () => {
    render(<GameStats />);
    await screen.findByTestId('mc-board');
    // Steve: 10 × 2 + 10 = 30; Alex: 30 − 2 × 3 = 24; Notch: 5.
    expect(rowNames()).toEqual(['Steve', 'Alex', 'Notch']);
    expect(within(screen.getByTestId('mc-board').querySelector('tr[data-player="Steve"]') as HTMLElement).getByText('Moi')).toBeTruthy();
    expect(b.callsOf('party_sftp_config_get').map((a) => a?.partyId)).toEqual([1, 2]);
    expect(b.callsOf('party_stats_put').map((a) => [a?.partyId, (a?.entries as unknown[]).length])).toEqual([[1, 2], [2, 1]]);

    fireEvent.change(screen.getByRole('combobox', { name: 'Classement' }), { target: { value: 'playMinutes' } });
    expect(rowNames()).toEqual(['Steve', 'Alex', 'Notch']);
    expect(screen.getAllByTestId('mc-value').map((c) => c.textContent)).toEqual(['6 min', '1 min', '0 min']);

    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'herobrine' } });
    expect(screen.getByText('Aucun joueur ne correspond à "herobrine".')).toBeTruthy();
  });

  it('keeps the second and third player picked in comparison mode', async () => {
    render(<GameStats />);
    await screen.findByTestId('mc-board');
    fireEvent.click(screen.getByRole('button', { name: 'Comparer' }));
    for (const name of ['Steve', 'Alex', 'Notch']) fireEvent.click(screen.getByTestId('mc-board').querySelector(`tr[data-player="${name}"]`)!);
    const cards = [...screen.getByTestId('mc-compare').querySelectorAll('[data-player]')].map((c) => c.getAttribute('data-player'));
    expect(cards).toEqual(['Alex', 'Notch']);
    expect(screen.getByRole('button', { name: 'Quitter la comparaison' })).toBeTruthy();
  });

  it('opens a player\'s detail with duels, profile link and item ranking', async () => {
    render(<GameStats />);
    await screen.findByTestId('mc-board');
    fireEvent.click(screen.getByTestId('mc-board').querySelector('tr[data-player="Steve"]')!);
    const detail = screen.getByTestId('mc-detail');
    expect(within(detail).getByTestId('mc-duels').textContent).toContain('Alex · 1 / 0');
    await waitFor(() => expect(within(detail).getByRole('button', { name: 'Voir mon profil' })).toBeTruthy());
    fireEvent.click(within(detail).getAllByRole('button', { name: 'diamond sword' })[0]);
    expect(screen.getByTestId('mc-item-ranking').textContent).toContain('Steve · 4');
    fireEvent.click(screen.getByRole('button', { name: 'Retour au classement global' }));
    expect(screen.getByTestId('mc-board')).toBeTruthy();
  });

  it('totals the servers by city', async () => {
    render(<GameStats />);
    await screen.findByTestId('mc-board');
    fireEvent.change(screen.getByRole('combobox', { name: 'Classement' }), { target: { value: 'city' } });
    expect([...screen.getByTestId('mc-places').querySelectorAll('tr')].map((r) => r.children[1].textContent)).toEqual(['Lyon, France', 'Paris, France']);
  });
});

describe('the generic server section', () => {
  it('tells how many servers lack a console', async () => {
    b.handle('parties_global_list', () => [{ ...party(3), game_slug: 'valheim' }]);
    b.handle('party_rcon_config_get', () => rconConfigRecord({ id: 1, party_id: 3, game: 'other', host: 'h', port: 2457, password_keychain_key: 'k', has_password: false }));
    render(<ScopeGameServersSection slug="valheim" name="Valheim" />);
    expect((await screen.findByTestId('scope-no-rcon')).textContent).toBe("1 serveur Valheim détecté, mais aucun n'a de console RCON configurée. Configure le RCON depuis Partie > Serveur > RCON pour voir ses stats ici.");
  });

  it('says when the game has no server party', async () => {
    render(<ScopeGameServersSection slug="terraria" name="Terraria" />);
    expect(await screen.findByText('Aucun serveur Terraria à suivre')).toBeTruthy();
  });
});

describe('the CS2 and Palworld sections', () => {
  it.each([
    // The viewer is not the local server's host: the scoreboard says it has no file access.
    ['cs2', 'Counter-Strike 2', ScopeCs2Section, 'cs2-no-access'],
    ['palworld', 'Palworld', ScopePalworldSection, 'palworld-stats'],
  ] as const)('list the %s servers of the group with their live panels', async (slug, name, Section, panel) => {
    b.handle('parties_global_list', () => [{ ...party(5), game_slug: slug, party_type: 'dedicated_local' }, { ...party(6), game_slug: slug, group_id: 'other' }]);
    b.handle('party_rcon_config_get', () => rconConfigRecord({ id: 1, party_id: 5, game: slug, host: '127.0.0.1', port: 27015, password_keychain_key: 'k5', has_password: true }));
    b.handle('rcon_connect', () => rconOpened(0));
    b.handle('rcon_send', () => '');
    for (const cmd of ['rcon_disconnect', 'party_ranks_list', 'party_role_members_list', 'cs2_stats_for_party', 'palworld_world_stats_sftp']) b.handle(cmd, () => null);
    render(<Section slug={slug} name={name} groupId="g1" />);
    const card = await screen.findByText('Serveur 5');
    const item = card.closest('li')!;
    expect(item.textContent).toContain('Local · par hôte');
    await waitFor(() => expect(within(item).getByTestId('server-stats-block')).toBeTruthy());
    expect(within(item).getByTestId('players-section')).toBeTruthy();
    // A game's own panel is another area's piece: it shows once its chunk loads.
    expect(await within(item).findByTestId(panel)).toBeTruthy();
    expect(screen.queryByText('Serveur 6')).toBeNull();
  });
});
