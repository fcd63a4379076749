import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CommandFailure } from '../../shell/bridge';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useGroupsStore } from '../../groups';
import { globalSearchResult, globalSearchUser } from '../../groups/testing';
import { searchResults } from '../../social/testing';
import { useNavigationStore } from '../../shell/stores/navigation';
import { useProfilesStore } from '../../social';
import { SearchField, SearchPalette } from './Search';
import { compactCount } from '../../shell/layout/search';

initI18n();

describe('counts', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [1000, '1.0k'],
    [1540, '1.5k'],
    [9_949, '9.9k'],
    [10_000, '10k'],
    [12_600, '13k'],
  ])('%i is written %s', (n, text) => {
    expect(compactCount(n)).toBe(text);
  });
});

let bridge: BridgeDouble;
beforeEach(() => {
  vi.useFakeTimers();
  bridge = installBridgeDouble();
  useNavigationStore.getState().actions.reset();
  useGroupsStore.getState().actions.reset();
  useProfilesStore.getState().actions.reset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const type = (text: string) => act(() => useNavigationStore.getState().actions.setSearchQuery(text));
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms).then(() => undefined));

describe('header search', () => {
  const answer = globalSearchResult({
    users: [
      globalSearchUser({ user_id: 4, username: 'kai', nickname: 'Kai', status: 'offline', tier: 'official', city: 'Lyon', banner_url: 'https://media.example/b.png' }),
      globalSearchUser({ user_id: 5, username: 'nova', nickname: 'nova', status: 'in-game', tier: 'normal', city: null }),
    ],
    tags: [{ tag: 'fps', post_count: 1200, hot: true }],
    cities: [],
    countries: [{ name: 'France', post_count: 15_000 }],
    posts: [{ id: 1, username: 'kai', avatar_url: null, body: 'GG', game: null, city: 'Lyon', created_at: '2026-12-01 10:00:00' }],
  });

  it('waits 220 ms after the last key and asks once', async () => {
    bridge.handle('search_global', () => answer);
    render(<SearchField />);
    await type('cs');
    await wait(100);
    await type('cs2');
    expect(screen.getByText('Recherche en cours…')).toBeTruthy();
    await wait(219);
    expect(bridge.callsOf('search_global')).toEqual([]);
    await wait(1);
    expect(bridge.callsOf('search_global')).toEqual([{ query: 'cs2', limit: 8 }]);
  });

  it('shows nothing and asks nothing for spaces', async () => {
    bridge.handle('search_global', () => answer);
    render(<SearchField />);
    await type('   ');
    await wait(1000);
    expect(screen.queryByTestId('search-dropdown')).toBeNull();
    expect(bridge.calls).toEqual([]);
  });

  it('lists the sections present, without groups when the answer has none', async () => {
    bridge.handle('search_global', () => answer);
    render(<SearchField />);
    await type('#fps');
    await wait(220);
    const headings = screen.getAllByRole('heading').map((h) => h.textContent);
    expect(headings).toEqual(['Joueurs', 'Hashtags', 'Pays', 'Posts']);
    expect(screen.getByTestId('search-footer').textContent).toBe('« fps » Esc pour fermer');
    expect(screen.getByText('1.2k post(s)')).toBeTruthy();
    expect(screen.getByText('15k post(s)')).toBeTruthy();
    expect(screen.getByText('@kai · Lyon')).toBeTruthy();
    // The online dot marks every player but the offline one.
    expect(Array.from(document.querySelectorAll('[data-testid="search-user"]')).map((c) => !!c.querySelector('.qzn-avatar-dot'))).toEqual([false, true]);
    expect(screen.getByText('kai · Lyon', { selector: '.qzn-search-post small' })).toBeTruthy();
  });

  it('keeps only the answer to the latest query', async () => {
    const pending: Record<string, (v: unknown) => void> = {};
    bridge.handle('search_global', (a) => new Promise((r) => (pending[String(a!.query)] = r)));
    render(<SearchField />);
    await type('ab');
    await wait(220);
    await type('abc');
    await wait(220);
    await act(async () => pending.abc(globalSearchResult()));
    await act(async () => pending.ab(answer));
    expect(screen.getByText('Aucun résultat pour « abc »')).toBeTruthy();
  });

  it.each([
    ['indexing', answer, 'Des résultats plus anciens sont encore en cours d\'indexation : cette liste peut être incomplète.'],
    ['short_text', globalSearchResult(), 'Texte très court : seules les publications les plus récentes ont été parcourues.'],
  ])('says when the answer cut its lists short (%s), beside what it found', async (reason, found, note) => {
    bridge.handle('search_global', () => ({ ...found, incomplete: ['posts'], incomplete_reason: reason }));
    render(<SearchField />);
    await type('zq');
    await wait(220);
    expect(screen.getByTestId('search-incomplete').textContent).toBe(note);
  });

  it('says nothing of a cut when every list is whole', async () => {
    bridge.handle('search_global', () => answer);
    render(<SearchField />);
    await type('fps');
    await wait(220);
    expect(screen.queryByTestId('search-incomplete')).toBeNull();
  });

  it('shows a failure in the dropdown', async () => {
    bridge.fail('search_global', 'Base indisponible.');
    render(<SearchField />);
    await type('kai');
    await wait(220);
    expect(screen.getByText('Erreur de recherche : Base indisponible.')).toBeTruthy();
  });

  it('opens a player, keeping a minimal profile, and clears the query', async () => {
    bridge.handle('search_global', () => answer);
    render(<SearchField />);
    await type('kai');
    await wait(220);
    fireEvent.click(screen.getAllByTestId('search-user')[0]);
    const profiles = useProfilesStore.getState();
    expect(profiles.modalUserId).toBe('4');
    expect(profiles.profilesById['4']).toMatchObject({ pseudo: 'kai', nickname: 'Kai', city: 'Lyon', bannerUrl: 'https://media.example/b.png' });
    expect(useNavigationStore.getState().searchQuery).toBe('');
  });

  it('closes on a press outside but not on the field', async () => {
    bridge.handle('search_global', () => answer);
    render(
      <div>
        <SearchField />
        <p>ailleurs</p>
      </div>,
    );
    await type('kai');
    fireEvent.mouseDown(screen.getByTestId('search-input'));
    expect(useNavigationStore.getState().searchQuery).toBe('kai');
    fireEvent.mouseDown(screen.getByText('ailleurs'));
    expect(useNavigationStore.getState().searchQuery).toBe('');
  });
});

describe('search palette', () => {
  it('asks 200 ms after typing, shows counts and matches settings locally', async () => {
    bridge.handle('universal_search', () => searchResults({
      users: [{ user_id: 1, pseudo: 'Nova', avatar_url: null, banner_url: null, city: null, tier: 'normal' }],
      parties: [{ party_id: 2, group_id: 'G1', title: 'Ranked', party_type: 'matchmaking', status: 'open' }],
      total: 2,
    }));
    const onClose = vi.fn();
    render(<SearchPalette open onClose={onClose} />);
    fireEvent.change(screen.getByTestId('palette-input'), { target: { value: 'no' } });
    // Settings entries and navigation targets are found by name at once.
    expect(document.querySelector('[data-settings="notifs"]')).toBeTruthy();
    expect(document.querySelector('[data-target="notifs"]')).toBeTruthy();
    await wait(200);
    expect(bridge.callsOf('universal_search')).toEqual([{ query: 'no', limit: 5 }]);
    expect(screen.getAllByRole('heading', { level: 4 }).map((h) => h.textContent)).toEqual(['Profils (1)', 'Parties (1)', 'Navigation (1)', 'Settings (1)']);
    fireEvent.click(screen.getByRole('button', { name: 'Ranked' }));
    expect(useNavigationStore.getState().scope).toBe('discover');
    expect(onClose).toHaveBeenCalled();
  });

  it.each([
    ['rgpd', '[data-settings="gdpr"]', { settingsOpen: true, settingsSection: 'gdpr' }],
    ['mini', '[data-target="minigames"]', { scope: 'minigames', navTab: 'home', settingsOpen: false }],
    ['amis', '[data-target="amis"]', { navTab: 'amis', settingsOpen: false }],
    ['paramètres', '[data-target="settings"]', { settingsOpen: true, settingsSection: null }],
  ])('opens what "%s" finds', (query, selector, state) => {
    bridge.handle('universal_search', () => searchResults());
    useNavigationStore.getState().actions.reset();
    render(<SearchPalette open onClose={() => undefined} />);
    fireEvent.change(screen.getByTestId('palette-input'), { target: { value: query } });
    fireEvent.click(document.querySelector(selector)!);
    expect(useNavigationStore.getState()).toMatchObject(state);
  });

  it('says when the answer cut a category short, and not otherwise', async () => {
    let cut = true;
    bridge.handle('universal_search', () => searchResults(cut ? { incomplete: ['users', 'posts'], incomplete_reason: 'indexing' } : {}));
    render(<SearchPalette open onClose={() => undefined} />);
    fireEvent.change(screen.getByTestId('palette-input'), { target: { value: 'zq' } });
    await wait(200);
    expect(screen.getByTestId('search-incomplete').textContent).toBe('Des résultats plus anciens sont encore en cours d\'indexation : cette liste peut être incomplète.');
    cut = false;
    fireEvent.change(screen.getByTestId('palette-input'), { target: { value: 'zqx' } });
    await wait(200);
    expect(screen.queryByTestId('search-incomplete')).toBeNull();
  });

  it('offers the AI companion when nothing is found, the failure included', async () => {
    bridge.fail('universal_search', 'Hors ligne.');
    render(<SearchPalette open onClose={() => undefined} />);
    fireEvent.change(screen.getByTestId('palette-input'), { target: { value: 'zzz' } });
    await wait(200);
    fireEvent.click(screen.getByRole('button', { name: "Demander à l'IA Companion" }));
    expect(useNavigationStore.getState().scope).toBe('ai');
  });

  const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
  it.each([
    { name: 'an answer without anything', answer: () => searchResults(), failure: null, nothing: true },
    { name: 'a search this client does not offer', answer: () => { throw new CommandFailure('unknown command: universal_search', true); }, failure: null, nothing: true },
    { name: 'a lost database', answer: () => { throw new CommandFailure(lost); }, failure: `Erreur de recherche : ${lost}`, nothing: false },
  ])('says nothing was found only when the search answered so, and offers the AI companion: $name', async ({ answer, failure, nothing }) => {
    bridge.handle('universal_search', answer);
    render(<SearchPalette open onClose={() => undefined} />);
    fireEvent.change(screen.getByTestId('palette-input'), { target: { value: 'zzz' } });
    await wait(200);
    expect(screen.queryByTestId('palette-failure')?.textContent ?? null).toBe(failure);
    expect(!!screen.queryByText('Aucun résultat pour « zzz »')).toBe(nothing);
    expect(screen.getByRole('button', { name: "Demander à l'IA Companion" })).toBeTruthy();
  });

  it('searches again once calls answer again after a lost database, and lists what it finds', async () => {
    bridge.fail('universal_search', lost).handle('friends_list', () => []);
    render(<SearchPalette open onClose={() => undefined} />);
    fireEvent.change(screen.getByTestId('palette-input'), { target: { value: 'nov' } });
    await wait(200);
    expect(screen.getByTestId('palette-failure')).toBeTruthy();
    bridge.handle('universal_search', () => searchResults({ users: [{ user_id: 1, pseudo: 'Nova', avatar_url: null, banner_url: null, city: null, tier: 'normal' }], total: 1 }));
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    await wait(200);
    expect(bridge.callsOf('universal_search')).toHaveLength(2);
    expect(screen.queryByTestId('palette-failure')).toBeNull();
    expect(screen.getByRole('button', { name: 'Nova' })).toBeTruthy();
  });
});
