import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { groupGame } from '../groups/testing';
import { partyRecord } from './testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

async function setUp(flags: Record<string, boolean>, { games = [] as unknown[], wg = { installed: true, interfaces: [] as unknown[], active: false }, failing = null as { cmd: string; text: string } | null } = {}) {
  const { initI18n } = await import('../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
  b.handle('group_party_flags_get', () => flags)
    .handle('group_games_list', () => games)
    .handle('groups_list_my_official_games', () => [])
    .handle('wg_local_status', () => wg)
    .handle('host_capacity_specs', () => ({ physical_cores: 8, logical_cores: 16, total_ram_mb: 16384 }))
    .handle('group_party_create', (a) => partyRecord({ id: 77, title: a?.title, party_type: a?.partyType, status: 'open', host_user_id: 7, public_code: 'QWERTY23' }))
    .handle('friends_list', () => []);
  if (failing) b.fail(failing.cmd, failing.text);
  const toasts = vi.fn();
  const { useToastStore } = await import('../shell/stores/toast');
  useToastStore.subscribe((st) => toasts(st.toasts.map((t) => t.title)));
  // The servers area serves the usual ports of its install catalogue.
  await import('../servers');
  const { CreatePartyDialog } = await import('./CreatePartyDialog');
  const created = vi.fn();
  render(<CreatePartyDialog open groupId="G1" manageGuild={false} onClose={() => undefined} onCreated={created} />);
  return { b, created, toasts };
}

describe('party creation dialog', () => {
  it('preselects the one kind a group allows, refuses capacity 257 and sends an empty one as null', async () => {
    const { b, created, toasts } = await setUp({ community: false, share: false, dedicated: false, dedicatedLocal: true, matchmaking: false, tournament: true, stats: true });
    await waitFor(() => expect(screen.getByRole('radio', { name: /Serveur local/ }).getAttribute('aria-checked')).toBe('true'), { timeout: 20000 });
    expect((screen.getByRole('radio', { name: /Tournoi/ }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByTestId('party-create-title'), { target: { value: '  LAN  ' } });
    fireEvent.click(screen.getByText('Suivant'));
    expect(screen.getByText('Tes invités se connectent via ton IP WireGuard. Le tunnel doit être actif.')).toBeTruthy();
    await screen.findByText('Aucun tunnel WireGuard actif détecté');
    await screen.findByText(/tient environ 42–112 joueurs/);
    expect((screen.getByTestId('party-create-public') as HTMLInputElement).disabled).toBe(true);
    fireEvent.change(screen.getByTestId('party-create-address'), { target: { value: ' 10.0.0.2:25565 ' } });
    fireEvent.change(screen.getByTestId('party-create-capacity'), { target: { value: '257' } });
    fireEvent.click(screen.getByTestId('party-create-submit'));
    await act(async () => undefined);
    expect(b.callsOf('group_party_create')).toEqual([]);
    expect(toasts).toHaveBeenLastCalledWith(expect.arrayContaining(['Capacité hors limites (2-256)']));
    fireEvent.change(screen.getByTestId('party-create-capacity'), { target: { value: '' } });
    fireEvent.click(screen.getByTestId('party-create-submit'));
    await waitFor(() => expect(created).toHaveBeenCalled());
    expect(b.callsOf('group_party_create')).toEqual([{
      token: 'tok', groupId: 'G1', partyType: 'dedicated_local', title: 'LAN', gameSlug: null, capacity: null, connectionInfo: '10.0.0.2:25565', description: null, visibility: 'group',
    }]);
  });

  it.each([
    ['cs2', '10.7.0.2:27015'],
    ['valheim', '10.7.0.2:2456'],
    ['minecraft', '10.7.0.2:25565'],
    ['chess', '10.7.0.2:25565'],
  ])('proposes the tunnel address with the usual server port of %s', async (game, address) => {
    await setUp({ community: false, share: false, dedicated: false, dedicatedLocal: true, matchmaking: false, tournament: false, stats: false }, { games: [groupGame({ game })], wg: { installed: true, active: true, interfaces: [{ interface: 'wg0', ip: '10.7.0.2' }] } });
    await waitFor(() => expect(screen.getByRole('radio', { name: /Serveur local/ }).getAttribute('aria-checked')).toBe('true'), { timeout: 20000 });
    await waitFor(() => expect((screen.getByTestId('party-create-game') as HTMLSelectElement).value).toBe(game));
    fireEvent.change(screen.getByTestId('party-create-title'), { target: { value: 'LAN' } });
    fireEvent.click(screen.getByText('Suivant'));
    await waitFor(() => expect((screen.getByTestId('party-create-address') as HTMLInputElement).value).toBe(address));
  });

  it.each([
    ['a game of the built-in list', [], 'rust', '🎉 Communautaire · Soirée · 🔨 Rust'],
    ['a game of the group', [groupGame({ game: 'valheim', display_name: 'Valheim' })], 'valheim', '🎉 Communautaire · Soirée · 🛡️ Valheim'],
  ])('names %s in the recap by its label, not its slug', async (_name, games, game, recap) => {
    await setUp({ community: true, share: true, dedicated: true, dedicatedLocal: true, matchmaking: true, tournament: true, stats: true }, { games });
    await waitFor(() => expect([...(screen.getByTestId('party-create-game') as HTMLSelectElement).options].map((o) => o.value)).toContain(game), { timeout: 20000 });
    fireEvent.change(screen.getByTestId('party-create-game'), { target: { value: game } });
    fireEvent.change(screen.getByTestId('party-create-title'), { target: { value: 'Soirée' } });
    fireEvent.click(screen.getByText('Suivant'));
    expect(screen.getByTestId('party-create-recap').textContent).toBe(recap);
  });

  it.each([
    { list: 'the group\'s games', failing: 'group_games_list', answer: () => [groupGame({ game: 'valheim', display_name: 'Val' })], label: '🛡️ Valheim' },
    // The official games name the group's games.
    { list: 'the official games', failing: 'groups_list_my_official_games', answer: () => [{ group_id: 'O1', slug: 'valheim', display_name: 'Valheim officiel', icon_url: null }], label: 'Valheim officiel' },
  ])('says why $list could not be read under the game picker, and offers them once calls answer again', async ({ failing, answer, label }) => {
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    const { b } = await setUp({ community: true, share: true, dedicated: true, dedicatedLocal: true, matchmaking: true, tournament: true, stats: true }, { games: [groupGame({ game: 'valheim', display_name: 'Val' })], failing: { cmd: failing, text: lost } });
    expect((await screen.findByTestId('party-create-games-failure', {}, { timeout: 20000 })).textContent).toBe(`Lecture impossible · ${lost}`);
    b.handle(failing, answer);
    const { invoke } = await import('../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    await waitFor(() => expect(screen.queryByTestId('party-create-games-failure')).toBeNull(), { timeout: 20000 });
    expect([...(screen.getByTestId('party-create-game') as HTMLSelectElement).options].map((o) => o.textContent)).toContain(label);
  });

  it.each([
    ['joins the solo queue and brings the party browser forward', null],
    ['shows the refusal of a second wait and reads the standing', "Tu es déjà en file d'attente. Quitte-la avant d'en démarrer une nouvelle."],
  ])('matchmaking on a game other than CS2 or Rocket League %s', async (_name, refusal) => {
    const { b, created, toasts } = await setUp({ community: false, share: false, dedicated: false, dedicatedLocal: false, matchmaking: true, tournament: false, stats: false }, { games: [groupGame({ game: 'chess' })] });
    const waiting = { id: 5, user_id: 7, group_id: 'G1', game_slug: 'chess', mode: 'solo', rating_at_join: 1500, status: 'waiting', joined_at: '', match_id: null, party_id: null };
    b.handle('matchmaking_status', () => ({ queue: waiting, opponent: null }));
    if (refusal) b.fail('matchmaking_queue_join', refusal);
    else b.handle('matchmaking_queue_join', () => waiting);
    await waitFor(() => expect(screen.getByRole('radio', { name: /Matchmaking/ }).getAttribute('aria-checked')).toBe('true'), { timeout: 20000 });
    await waitFor(() => expect((screen.getByTestId('party-create-game') as HTMLSelectElement).value).toBe('chess'));
    fireEvent.change(screen.getByTestId('party-create-title'), { target: { value: 'Duel' } });
    fireEvent.click(screen.getByText('Suivant'));
    fireEvent.click(screen.getByTestId('party-create-submit'));
    await waitFor(() => expect(b.callsOf('matchmaking_queue_join')).toEqual([{ token: 'tok', groupId: 'G1', gameSlug: 'chess', mode: 'solo' }]));
    const { useSoloQueueStore } = await import('./soloQueue');
    await waitFor(() => expect(useSoloQueueStore.getState().status?.queue.status).toBe('waiting'));
    const { useNavigationStore } = await import('../shell/stores/navigation');
    expect(b.callsOf('group_party_create')).toEqual([]);
    expect(created).not.toHaveBeenCalled();
    if (refusal) {
      expect(toasts).toHaveBeenLastCalledWith(expect.arrayContaining(['Création refusée']));
      expect(b.callsOf('matchmaking_status')).toHaveLength(1);
      expect(useNavigationStore.getState().mainView).toBeNull();
    } else {
      expect(toasts).toHaveBeenLastCalledWith(expect.arrayContaining(["Dans la file d'attente"]));
      expect(b.callsOf('matchmaking_status')).toEqual([]);
      expect(useNavigationStore.getState().mainView).toBe('parties');
    }
  });
});
