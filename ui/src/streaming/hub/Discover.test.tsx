// The Découvrir hub against the bridge double: a feed whose read failed says
// why, never that it holds nothing, keeps what it showed, and is read again
// once calls answer again.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { publishedVideoRecord } from '../testing';
import { Discover } from './Discover';

let b: BridgeDouble;
const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
const reads: Record<string, () => unknown> = {
  videos_list_published: () => [publishedVideoRecord({ id: 5, title: 'Clip du soir', channel_name: 'Zoé TV', published_at: '2026-12-30 20:00:00' })],
  journals_list_published: () => [],
  articles_list_published: () => [],
  highlights_list_trending: () => [],
};

beforeEach(() => {
  localStorage.clear();
  initI18n();
  b = installBridgeDouble();
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
  for (const [cmd, answer] of Object.entries(reads)) b.handle(cmd, answer);
  b.handle('friends_list', () => []);
});
afterEach(cleanup);

const callsBack = async () => {
  // Any call of the session answering again.
  const { invoke } = await import('../../shell/bridge');
  await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
};

describe('discover hub', () => {
  it.each(Object.keys(reads))('says why the feed never read could not be when %s fails, never that it is empty, and shows it once calls answer again', async (failing) => {
    b.fail(failing, lost);
    render(<Discover />);
    expect((await screen.findByTestId('hub-feed-failure', {}, { timeout: 20000 })).textContent).toBe(`Échec hydratation${lost}`);
    expect(screen.queryByText('Aucun contenu pour ces filtres.')).toBeNull();
    b.handle(failing, reads[failing]);
    await callsBack();
    await screen.findByText('Clip du soir', {}, { timeout: 20000 });
    expect(screen.queryByTestId('hub-feed-failure')).toBeNull();
  });

  it('keeps the feed it showed when a later read fails, and says why', async () => {
    render(<Discover />);
    await screen.findByText('Clip du soir', {}, { timeout: 20000 });
    b.fail('articles_list_published', lost);
    fireEvent.click(screen.getByRole('tab', { name: 'Vidéos' }));
    expect((await screen.findByTestId('hub-feed-failure', {}, { timeout: 20000 })).textContent).toBe(`Échec hydratation · ${lost}`);
    expect(screen.getByText('Clip du soir')).toBeTruthy();
    b.handle('articles_list_published', reads.articles_list_published);
    await callsBack();
    await waitFor(() => expect(screen.queryByTestId('hub-feed-failure')).toBeNull(), { timeout: 20000 });
    expect(screen.getByText('Clip du soir')).toBeTruthy();
  });
});
