import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { installBridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { inLanguage } from '../../shell/i18n/testing';
import { useAuthStore } from '../../shell/stores/auth';
import { cityLabel } from './Globe';

const lille = { city: 'Lille', country: 'France', country_code: 'FR', department: '', members: 12480, online: 1520, posts: 0, parties: 2, groups: 3, streams: 0 };

describe('globe labels', () => {
  it.each([
    ['fr', /^Lille · 12 480 membres · 1 520 en ligne · /],
    ['en', /^Lille · 12,480 .* 1,520 /],
    ['de', /^Lille · 12\.480 .* 1\.520 /],
    ['ja', /12,480.*1,520/],
  ])('counts a city\'s members and those online the %s way', (language, want) => inLanguage(language, () => expect(cityLabel(lille).replace(/\s/g, ' ')).toMatch(want)));
});

describe('the classic globe without its database', () => {
  const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
  const followedLille = { placeType: 'city', placeKey: 'lille|fr', label: 'Lille', countryCode: 'FR', lat: null, lng: null };
  it.each([
    { list: 'cities', failing: 'globe_stats', failure: 'globe-cities-failure', said: lost, answer: () => [lille] },
    { list: 'followed places', failing: 'places_followed', failure: 'globe-followed-failure', said: `Villes suivies · ${lost}`, answer: () => [followedLille] },
  ])('says why the $list could not be read, never that there are none, and reads them once calls answer again', async ({ failing, failure, said, answer }) => {
    initI18n();
    const b = installBridgeDouble().handle('globe_stats', () => [lille]).handle('places_followed', () => [followedLille]).handle('activity_track', () => null).fail(failing, lost);
    useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
    const { Globe } = await import('./Globe');
    render(<Globe />);
    expect((await screen.findByTestId(failure, {}, { timeout: 20000 })).textContent).toBe(said);
    b.handle(failing, answer);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('activity_track', { token: 'tok' }).then(() => undefined));
    await waitFor(() => expect(document.querySelector('[data-city="Lille"]')).not.toBeNull(), { timeout: 20000 });
    await waitFor(() => expect(screen.queryByTestId(failure)).toBeNull(), { timeout: 20000 });
    // The place panel tells a followed city from one not followed.
    fireEvent.click(document.querySelector('[data-city="Lille"]') as HTMLElement);
    expect((await screen.findByTestId('place-follow', {}, { timeout: 20000 })).getAttribute('aria-pressed')).toBe('true');
    cleanup();
  });
});
