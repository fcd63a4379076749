import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import type { GameAccount, InstalledGame } from '../../generated/tools.records';
import { chooseSteamAccount, handlesFromRows, handlesToRows, profileUrl, reduceSteamHandle, scanSummary, type HandleProvider } from './gameHandles';
import { GameHandles, InstalledGames } from './GameHandles';
// The social area serves the profile's game handles.
import '../../social';

const ID = '76561197960287930';
const account = (provider: string, account_id: string, display_name: string): GameAccount => ({ provider, account_id, display_name, most_recent: false });
const game = (provider: string, name: string): InstalledGame => ({ provider, app_id: name, name, install_path: `/games/${name}` });

describe('game handles', () => {
  it.each([
    [` ${ID} `, ID],
    [`https://steamcommunity.com/profiles/${ID}/`, ID],
    ['https://steamcommunity.com/id/gaben?l=french', 'gaben'],
    ['/profiles/7656119796028793', '7656119796028793'],
    ['  Gaben ', 'Gaben'],
    ['', ''],
  ])('reduces the Steam field %j to %j', (typed, reduced) => {
    expect(reduceSteamHandle(typed)).toBe(reduced);
  });

  it.each([
    ['an id of 17 digits first', [account('steam', '123', 'Short'), account('steam', ID, 'Gabe')], { value: ID, id: ID, name: 'Gabe' }],
    ['else the first name', [account('epic', ID, 'E'), account('steam', '', ''), account('steam', '42', ' Zed ')], { value: 'Zed', id: '42', name: 'Zed' }],
    ['nothing usable', [account('steam', '1', '')], null],
    ['no account', [], null],
  ])('chooses the Steam account: %s', (_, rows, chosen) => {
    expect(chooseSteamAccount(rows)).toEqual(chosen);
  });

  it.each<[HandleProvider, string, string | null]>([
    ['steam', ID, `https://steamcommunity.com/profiles/${ID}`],
    ['steam', 'gaben', 'https://steamcommunity.com/id/gaben'],
    ['battlenet', 'Pseudo#1234', 'https://overwatch.blizzard.com/fr-fr/career/Pseudo-1234'],
    ['lol', 'Pseudo#EUW', 'https://www.op.gg/summoners/euw/Pseudo'],
    ['lol', 'Pseudo', null],
    ['ea', 'Pseudo', null],
    ['minecraft', '  ', null],
  ])('links %s %j to its profile page', (provider, handle, url) => {
    expect(profileUrl(provider, handle)).toBe(url);
  });

  it('reads the saved rows and saves in provider order without the empty ones', () => {
    const h = handlesFromRows([{ provider: 'psn', handle: 'P' }, { provider: 'nope', handle: 'x' }, { provider: 'steam', handle: ID }]);
    expect(handlesToRows({ ...h, minecraft: '  ' })).toEqual([{ provider: 'steam', handle: ID }, { provider: 'psn', handle: 'P' }]);
  });

  it('counts the scanned games per launcher in the order met', () => {
    expect(scanSummary([game('steam', 'CS2'), game('gog', 'Witcher'), game('steam', 'Dota 2')])).toEqual({ count: 3, parts: '2 Steam · 1 GOG' });
    expect(scanSummary([])).toEqual({ count: 0, parts: '' });
  });
});

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  useToastStore.getState().actions.reset();
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'Zed', nickname: 'Zed' }, status: 'connected' });
});
afterEach(() => {
  cleanup();
  useAuthStore.setState({ token: null, user: null, status: 'idle' });
});
const toasts = () => useToastStore.getState().toasts.map((t) => [t.variant, t.title, t.description ?? undefined]);
const steamField = () => screen.getByTestId('handle-steam') as HTMLInputElement;

describe('Settings › Jeux handles', () => {
  it.each([
    ['a pasted profile address with an id, without the resolver', `https://steamcommunity.com/profiles/${ID}`, null, ID, undefined],
    ['a vanity name resolved to its id', 'gaben', ID, ID, `Steam converti en SteamID64 (${ID}) — ton avatar sera reconnu sur les serveurs.`],
    ['a vanity name the resolver cannot turn into an id, as typed', 'nobody', null, 'nobody', undefined],
  ])('saves %s', async (_, typed, resolved, saved, description) => {
    const bridge = installBridgeDouble()
      .handle('profile_get_games', () => [{ provider: 'minecraft', handle: 'STEVE' }])
      .handle('social_links_list', () => [])
      .handle('resolve_steam_id64', () => resolved)
      .handle('profile_save_games', () => null);
    render(<GameHandles />);
    await waitFor(() => expect((screen.getByTestId('handle-minecraft') as HTMLInputElement).value).toBe('STEVE'));
    fireEvent.change(steamField(), { target: { value: typed } });
    fireEvent.click(screen.getByTestId('handles-save'));
    await waitFor(() => expect(bridge.callsOf('profile_save_games')).toEqual([{ token: 'tok', games: [{ provider: 'steam', handle: saved }, { provider: 'minecraft', handle: 'STEVE' }] }]));
    expect(bridge.callsOf('resolve_steam_id64')).toHaveLength(typed.includes(ID) ? 0 : 1);
    await waitFor(() => expect(toasts()).toEqual([['success', 'Jeux sauvegardés', description]]));
  });

  it('detects the Steam account, refuses once Steam is linked and locks the linked field', async () => {
    installBridgeDouble()
      .handle('profile_get_games', () => [])
      .handle('social_links_list', () => [])
      .handle('scan_game_accounts', () => [account('steam', ID, 'Gabe')]);
    render(<GameHandles />);
    fireEvent.click(screen.getByTestId('handle-detect'));
    await waitFor(() => expect(steamField().value).toBe(ID));
    expect(toasts()).toEqual([['success', 'Compte Steam détecté', `Steam : Gabe (ID ${ID}). Pense à sauvegarder.`]]);
    cleanup();
    useToastStore.getState().actions.reset();
    const linked = installBridgeDouble().handle('profile_get_games', () => []).handle('social_links_list', () => [{ provider: 'steam', external_id: ID, external_username: null, avatar_url: null, linked_at: null }]);
    render(<GameHandles />);
    await waitFor(() => expect(steamField().disabled).toBe(true));
    fireEvent.click(screen.getByTestId('handle-detect'));
    expect(toasts()).toEqual([['warning', 'Steam déjà lié', undefined]]);
    expect(linked.callsOf('scan_game_accounts')).toEqual([]);
  });

  it('says when no account is detected and when the handles cannot be read', async () => {
    installBridgeDouble().fail('profile_get_games', 'boom').handle('social_links_list', () => []).handle('scan_game_accounts', () => []);
    render(<GameHandles />);
    await waitFor(() => expect(toasts()).toEqual([['danger', 'Impossible de charger les comptes gaming.', undefined]]));
    fireEvent.click(screen.getByTestId('handle-detect'));
    await waitFor(() => expect(toasts().at(-1)).toEqual(['default', 'Aucun compte détecté', undefined]));
  });

  it('scans the installed games, counts them per launcher and asks for fresh suggestions', async () => {
    installBridgeDouble().handle('scan_installed_games', () => [game('steam', 'CS2'), game('steam', 'Dota 2')]);
    let scanned = 0;
    render(<InstalledGames onScanned={() => (scanned += 1)} />);
    fireEvent.click(screen.getByTestId('installed-scan'));
    await waitFor(() => expect(toasts()).toEqual([['success', '2 jeu(x) détecté(s) (2 Steam).', undefined]]));
    expect(scanned).toBe(1);
  });
});
