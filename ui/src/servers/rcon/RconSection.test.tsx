import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { groupParty } from '../../parties/testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const config = (over: Record<string, unknown> = {}) => ({
  id: 3, party_id: 1, game: 'cs2', host: '127.0.0.1', port: 27015, password_keychain_key: 'party-rcon-1', has_password: true,
  created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-01T00:00:00Z', ...over,
});

async function setUp(stored: Record<string, unknown> | null, answer: (cmd: string) => string = () => '', connect: () => unknown = () => ({ connected: true, ping_ms: 12 })) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '5', displayName: 'cinq', nickname: 'Cinq' }, status: 'connected', hydrated: true });
  let row = stored;
  b.handle('party_rcon_config_get', () => row)
    .handle('party_rcon_config_set', (a) => { row = config({ game: a?.game, host: a?.host, port: a?.port, has_password: a?.password !== null || !!row?.has_password }); return row; })
    .handle('party_sftp_config_get', () => null)
    .handle('rcon_connect', connect)
    .handle('rcon_disconnect', () => null)
    .handle('rcon_send', (a) => answer(String(a?.command)))
    .handle('track_activity', () => null)
    .handle('activity_track', () => null);
  const { partyFromRow } = await import('../../parties');
  const { ServerSections } = await import('../tools/ServerSections');
  const party = partyFromRow(groupParty({ id: 1, title: 'Serveur', party_type: 'dedicated', status: 'open', visibility: 'group', public_code: 'AB12CD34', host_user_id: 5, game_slug: 'cs2', connection_info: '203.0.113.9:27016' }));
  const channel = { id: 9, name: 'serveur', kind: 'dedicated', emoji: null, color: null, categoryId: null, position: 0, isDefault: false };
  render(<ServerSections party={party} channel={channel} mask={255} />);
  const { useToastStore } = await import('../../shell/stores/toast');
  const toasts = () => useToastStore.getState().toasts.map((t) => `${t.title}${t.description ? ` | ${t.description}` : ''}`);
  return { b, toasts };
}

describe('RCON section', () => {
  it('connects with a stored password and echoes commands, replies and errors', async () => {
    const { b } = await setUp(config(), (cmd) => {
      if (cmd === 'boom') throw new Error('Pas de session RCON');
      return cmd === 'status' ? 'hostname: Test\n\nplayers : 1 humans' : '';
    });
    await screen.findByText('RCON connectée · 12 ms', {}, { timeout: 10000 });
    expect(b.callsOf('rcon_connect')).toEqual([{ serverId: 'party-rcon-1', host: '127.0.0.1', port: 27015, game: 'cs2' }]);
    const input = screen.getByTestId('rcon-input');
    for (const cmd of ['status', 'echo', 'boom']) {
      fireEvent.change(input, { target: { value: `  ${cmd} ` } });
      fireEvent.keyDown(input, { key: 'Enter' });
      await waitFor(() => expect((screen.getByTestId('rcon-input') as HTMLInputElement).disabled).toBe(false));
    }
    await waitFor(() => expect(screen.getByTestId('rcon-lines').textContent).toContain('[erreur]'));
    const lines = [...screen.getByTestId('rcon-lines').children].map((l) => l.textContent);
    expect(lines).toEqual(['> status', 'hostname: Test', 'players : 1 humans', '> echo', '(réponse vide)', '> boom', '[erreur] Pas de session RCON']);
  });

  it('says on its own line why the connection it opened by itself failed, and raises a toast only when asked again', async () => {
    const refused = 'Connexion refusée par 127.0.0.1:27015 : aucun service RCON.';
    const { toasts } = await setUp(config(), () => '', () => {
      throw new Error(refused);
    });
    expect((await screen.findByTestId('rcon-failure', {}, { timeout: 10000 })).textContent).toBe(refused);
    expect(toasts().some((x) => x.startsWith('Connexion RCON échouée'))).toBe(false);
    fireEvent.click(screen.getByTestId('rcon-connect'));
    await waitFor(() => expect(toasts()).toContain(`Connexion RCON échouée | ${refused}`));
  });

  it('without a password here asks for it and connects nowhere', async () => {
    const { b } = await setUp(config({ has_password: false, host: '198.51.100.4' }));
    await waitFor(() => expect((screen.getByTestId('rcon-host') as HTMLInputElement).value).toBe('198.51.100.4'));
    fireEvent.click(screen.getByRole('tab', { name: 'RCON', selected: false }));
    expect(await screen.findByText('Aucun mot de passe RCON enregistré.')).toBeTruthy();
    expect(screen.getByText('Mot de passe RCON')).toBeTruthy();
    expect(b.callsOf('rcon_connect')).toEqual([]);
  });

  it('starts from the connection text, checks the form, and saves an earlier cached password once', async () => {
    localStorage.setItem('qu3nzo:rconCfg:1', JSON.stringify({ game: 'minecraft', host: '', port: null, pwb64: btoa('legacy-pw') }));
    const { b, toasts } = await setUp(null);
    await waitFor(() => expect(b.callsOf('party_rcon_config_set')).toHaveLength(1));
    expect(b.callsOf('party_rcon_config_set')[0]).toMatchObject({ partyId: 1, game: 'minecraft', host: '203.0.113.9', port: 27016, password: 'legacy-pw' });
    await waitFor(() => expect(JSON.parse(localStorage.getItem('qu3nzo:rconCfg:1')!)).toEqual({ game: 'minecraft', host: '203.0.113.9', port: 27016 }));
    const host = screen.getByTestId('rcon-host') as HTMLInputElement;
    fireEvent.change(host, { target: { value: '' } });
    fireEvent.click(screen.getByTestId('rcon-save'));
    expect(toasts()).toContain('Champs invalides | Adresse host requise.');
    expect(b.callsOf('party_rcon_config_set')).toHaveLength(1);
  });

  it('switches the port with the game and saves one second after a typed password', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const { b, toasts } = await setUp(null);
      await waitFor(() => expect(b.callsOf('party_rcon_config_get')).toHaveLength(1));
      const port = screen.getByTestId('rcon-port') as HTMLInputElement;
      expect(port.value).toBe('27016');
      fireEvent.change(port, { target: { value: '27015' } });
      fireEvent.change(screen.getByTestId('rcon-game'), { target: { value: 'minecraft' } });
      expect((screen.getByTestId('rcon-port') as HTMLInputElement).value).toBe('25575');
      fireEvent.change(screen.getByTestId('rcon-password'), { target: { value: 's3cret' } });
      expect(b.callsOf('party_rcon_config_set')).toHaveLength(0);
      await act(async () => { vi.advanceTimersByTime(1100); });
      await waitFor(() => expect(b.callsOf('party_rcon_config_set')).toHaveLength(1));
      expect(b.callsOf('party_rcon_config_set')[0]).toMatchObject({ game: 'minecraft', port: 25575, password: 's3cret' });
      await waitFor(() => expect(toasts()).toContain('Configuration RCON enregistrée'));
      expect((screen.getByTestId('rcon-password') as HTMLInputElement).value).toBe('');
      expect(localStorage.getItem('qu3nzo:rconCfg:1')).not.toContain('s3cret');
    } finally {
      vi.useRealTimers();
    }
  });
});
