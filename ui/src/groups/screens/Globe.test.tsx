import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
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
  it('says why the cities could not be read, never an empty list, and lists them once calls answer again', async () => {
    initI18n();
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    const b = installBridgeDouble().fail('globe_stats', lost).handle('places_followed', () => []).handle('activity_track', () => null);
    useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
    const { Globe } = await import('./Globe');
    render(<Globe />);
    expect((await screen.findByTestId('globe-cities-failure', {}, { timeout: 20000 })).textContent).toBe(lost);
    b.handle('globe_stats', () => [lille]);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('activity_track', { token: 'tok' }).then(() => undefined));
    await waitFor(() => expect(document.querySelector('[data-city="Lille"]')).not.toBeNull(), { timeout: 20000 });
    expect(screen.queryByTestId('globe-cities-failure')).toBeNull();
    cleanup();
  });
});
