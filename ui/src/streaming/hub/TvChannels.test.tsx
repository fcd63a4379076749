// The TV channel manager against the bridge double: the tier's programme
// limit blocks adding and auto-filling; a free contributor may add an
// approved clip but not a pending one.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { usePermissionsStore } from '../../accounts/stores/permissions';
import { TvChannels } from './TvChannels';

let b: BridgeDouble;
const programme = (n: number) => Array.from({ length: n }, (_v, i) => ({ id: 100 + i, title: `Vidéo ${i}`, duration_sec: 60, source_kind: 'video', source_id: 200 + i }));

function setUp(items: number) {
  b = installBridgeDouble();
  useAuthStore.setState({ token: 't', user: { id: '7', displayName: 'Zoé', nickname: 'zoe' } });
  usePermissionsStore.setState({ tier: 'contributor' } as never);
  b.handle('tv_channels_list', () => [{ id: 31, title: 'Ma chaîne', owner_id: 7, owner_username: 'zoe', item_count: items, clip_count: 0, total_duration_sec: items * 60 }]);
  b.handle('tv_channel_items_list', () => programme(items));
  b.handle('video_channels_list', () => []);
  b.handle('highlights_list_by_player', () => [
    { id: 41, kind: 'ace', game: 'CS2', duration_sec: 15, video_url: '/h1.mp4', approval_status: 'approved' },
    { id: 42, kind: 'clutch', game: 'CS2', duration_sec: 12, video_url: '/h2.mp4', approval_status: 'pending' },
  ]);
  b.handle('tv_channel_add_item', () => null);
  b.handle('tv_channel_fill_top_clips', () => 0);
}

async function openProgramme() {
  render(<TvChannels />);
  fireEvent.click(await screen.findByTestId('tv-manage'));
  fireEvent.click(await screen.findByText('Ma chaîne'));
  await screen.findByText(/Programme ·/);
}

beforeEach(() => {
  localStorage.clear();
  initI18n();
});
afterEach(cleanup);

describe('TV channel manager', () => {
  it('a contributor at 25 items can neither add nor auto-fill', async () => {
    setUp(25);
    await openProgramme();
    expect(screen.getByText('Programme · 25/25')).toBeTruthy();
    expect(screen.getByText(/^Limite atteinte/).textContent).toBe('Limite atteinte : ton rang autorise 25 vidéos par chaîne.');
    expect((screen.getByRole('button', { name: 'Studio : auto-remplir avec mes top clips' }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(screen.getAllByTestId('tv-source')).toHaveLength(2));
    for (const row of screen.getAllByTestId('tv-source')) expect((within(row).getByRole('button', { name: 'Ajouter' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('below the limit an approved clip can be added, a pending one cannot', async () => {
    setUp(3);
    await openProgramme();
    await waitFor(() => expect(screen.getAllByTestId('tv-source')).toHaveLength(2));
    const [approved, pending] = screen.getAllByTestId('tv-source');
    expect(within(pending).getByText('En attente')).toBeTruthy();
    expect((within(pending).getByRole('button', { name: 'Ajouter' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(approved).getByRole('button', { name: 'Ajouter' }));
    await waitFor(() => expect(b.callsOf('tv_channel_add_item').at(-1)).toEqual({ token: 't', channelId: 31, sourceKind: 'clip', sourceId: 41 }));
  });

  it('without channels the list shows its empty state', async () => {
    setUp(0);
    b.fail('tv_channels_list', "La commande tv_channels_list n'est pas encore disponible dans ce client.");
    render(<TvChannels />);
    expect(await screen.findByText('Aucune chaîne TV')).toBeTruthy();
    expect(screen.getByText('0 chaîne en boucle 24/7')).toBeTruthy();
  });
});
