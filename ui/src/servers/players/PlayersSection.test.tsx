import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { groupParty } from '../../parties/testing';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const STATUS = [
  '# userid name uniqueid connected ping loss state rate adr',
  '#  2 1 "Alice" STEAM_1:1:5 05:10 42 0 active 196608 10.1.2.3:27005',
  '#  3 "Bob" BOT active',
].join('\n');
const ALICE = (76561197960265728n + 11n).toString();

async function setUp(game: string, send: (a: Record<string, unknown> | undefined) => unknown, over: Record<string, unknown> = {}) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '5', displayName: 'cinq', nickname: 'Cinq' }, status: 'connected', hydrated: true });
  const titles: string[] = [];
  const descriptions: string[] = [];
  const { useToastStore } = await import('../../shell/stores/toast');
  useToastStore.subscribe((st) => {
    titles.splice(0, titles.length, ...st.toasts.map((t) => t.title));
    descriptions.splice(0, descriptions.length, ...st.toasts.map((t) => String(t.description ?? '')));
  });
  b.handle('rcon_is_connected', () => false)
    .handle('rcon_connect', () => ({ connected: true, ping_ms: 3 }))
    .handle('rcon_send', send)
    .handle('find_users_by_steam_ids', () => [{ steam_id: ALICE, user_id: '9', username: 'alice_q', nickname: null, avatar_url: null, username_style: null }]);
  const { partyFromRow } = await import('../../parties');
  const { PlayersSection } = await import('./PlayersSection');
  const party = partyFromRow(groupParty({ id: 12, title: 'Srv', party_type: 'dedicated', status: 'open', visibility: 'group', public_code: 'AB12CD34', host_user_id: 5 }));
  const config = { id: 1, partyId: 12, game, host: '127.0.0.1', port: 27015, passwordKeychainKey: 'party-rcon-12', hasPassword: true, createdAt: null, updatedAt: null };
  const ctx = {
    party, channel: { id: 1, name: 'serveur', kind: 'dedicated' } as never, mask: 255, token: 'tok', isAdmin: true, isHost: true,
    rconConfig: config, setRconConfig: () => {}, sftpConfig: null, setSftpConfig: () => {}, access: null, ...over,
  };
  render(<PlayersSection ctx={ctx as never} />);
  return { b, titles, descriptions };
}

describe('players section', () => {
  it('asks for a console configuration with password first', async () => {
    const { b } = await setUp('cs2', () => STATUS, { rconConfig: null });
    expect(screen.getByText('Connexion RCON requise')).toBeTruthy();
    expect(b.callsOf('rcon_connect')).toEqual([]);
  });

  it('lists players with the member card, filters, and kicks by userid', async () => {
    const { b, titles, descriptions } = await setUp('cs2', (a) => (a?.command === 'status' ? STATUS : 'Kicked Alice'));
    await screen.findAllByTestId('player-row', {}, { timeout: 20000 });
    expect(b.callsOf('rcon_connect')).toEqual([{ serverId: 'party-rcon-12', host: '127.0.0.1', port: 27015, game: 'cs2' }]);
    expect(screen.getByText('Party #12 · cs2 · auto-refresh 5s')).toBeTruthy();
    const member = await screen.findByTestId('player-member');
    expect(member.getAttribute('title')).toBe('Voir le profil Qu3nzo : alice_q');
    expect(within(member).getByText('@Alice')).toBeTruthy();
    expect(b.callsOf('find_users_by_steam_ids')).toEqual([{ steamIds: [ALICE] }]);

    fireEvent.change(screen.getByPlaceholderText('Filtrer (pseudo, SteamID, ID #userid…'), { target: { value: 'zzz' } });
    expect(screen.getByText('Aucun joueur ne matche ce filtre.')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Filtrer (pseudo, SteamID, ID #userid…'), { target: { value: '' } });

    const prompt = vi.spyOn(window, 'prompt').mockReturnValue('  "spam"\n');
    const alice = screen.getAllByTestId('player-row').find((r) => r.dataset.player === 'Alice')!;
    fireEvent.click(within(alice).getByText('Kick'));
    await waitFor(() => expect(titles).toContain('Kick envoyé'));
    expect(prompt).toHaveBeenCalledWith('Kick Alice — motif (optionnel) :', '');
    expect(b.callsOf('rcon_send')).toContainEqual({ serverId: 'party-rcon-12', command: 'kickid 2 spam' });
    expect(descriptions).toContain('Kicked Alice');
  });

  it('refuses an action the game has no command for, without a prompt', async () => {
    const { b, titles } = await setUp('minecraft', () => 'There are 1 of a max of 20 players online: Steve');
    const row = await screen.findByTestId('player-row', {}, { timeout: 20000 });
    const prompt = vi.spyOn(window, 'prompt');
    fireEvent.click(within(row).getByText('Mute'));
    expect(titles).toContain('Action non supportée');
    expect(prompt).not.toHaveBeenCalled();
    expect(b.callsOf('rcon_send').map((a) => a?.command)).not.toContain('mute Steve');
    // The Minecraft tabs sit above the list.
    expect(screen.getByText('Connectés')).toBeTruthy();
    expect(screen.getByText('Bannis')).toBeTruthy();
  });

  it('reconnects once after a dropped link', async () => {
    let fails = 1;
    const { b } = await setUp('cs2', () => {
      if (fails-- > 0) throw new Error("serveur non connecté — utilise rcon_connect d'abord");
      return STATUS;
    });
    await screen.findAllByTestId('player-row', {}, { timeout: 20000 });
    expect(b.callsOf('rcon_connect')).toHaveLength(2);
    expect(screen.queryByTestId('players-error')).toBeNull();
  });

  it('shows the entity error texts of a Minecraft player', async () => {
    await setUp('minecraft', (a) => (a?.command === 'list' ? 'There are 1 of a max of 20 players online: Steve' : 'Unknown or incomplete command, see below for error'));
    const row = await screen.findByTestId('player-row', {}, { timeout: 20000 });
    fireEvent.click(within(row).getByLabelText('Détails de Steve'));
    expect(await screen.findByText("Le serveur n'autorise pas `data get entity` via RCON (op manquant ou plugin sécu). Stats joueur indisponibles sur cette partie.")).toBeTruthy();
  });

  it('reads the ops through the file access and ops a player after the confirmation', async () => {
    const files: Record<string, string> = {
      'data/ops.json': '[{"uuid":"u1","name":"Neo","level":4}]',
      'usercache.json': '[{"uuid":"u1","name":"Neo"},{"uuid":"u2","name":"Trin"},{"uuid":"u3","name":"Steve"}]',
      'world/stats/u1.json': JSON.stringify({ stats: { 'minecraft:custom': { 'minecraft:play_time': 1200 * 90 } } }),
      'world/stats/u2.json': JSON.stringify({ stats: { 'minecraft:custom': { 'minecraft:play_time': 1200 * 300, 'minecraft:walk_one_cm': 250000 } } }),
    };
    const access = {
      kind: 'sftp', basePath: '/srv',
      read: async (path: string) => {
        if (!(path in files)) throw new Error(`No such file: ${path}`);
        return { path, content: files[path], sizeBytes: files[path].length, isBinary: false, truncated: false };
      },
      list: async () => [], write: async () => {}, exec: async () => ({ stdout: '', stderr: '', exitCode: 0, truncated: false }),
      tail: async () => ({ content: '', nextOffset: 0, reset: false }),
    };
    const { b } = await setUp('minecraft', (a) => (a?.command === 'list' ? 'There are 1 of a max of 20 players online: Steve' : 'Made Trin a server operator'), { access });
    await screen.findByTestId('player-row', {}, { timeout: 20000 });
    fireEvent.click(screen.getByText('Ops'));
    expect(await screen.findByText('Neo')).toBeTruthy();
    vi.spyOn(window, 'prompt').mockReturnValue('Trin');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    fireEvent.click(screen.getByText('Op un joueur'));
    await waitFor(() => expect(b.callsOf('rcon_send').map((a) => a?.command)).toContain('op Trin'));
    expect(confirm).toHaveBeenCalledWith("Donner les droits d'opérateur à Trin ?");

    // Offline: the cached names not online, longest play time first.
    fireEvent.click(screen.getByText('Hors-ligne'));
    const offline = await screen.findByTestId('mc-offline');
    await waitFor(() => expect(within(offline).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['▸ Trin5.0 h', '▸ Neo1.5 h']));
    fireEvent.click(within(offline).getByText('Trin'));
    expect(within(offline).getByText('2.50 km')).toBeTruthy();
  });
});
