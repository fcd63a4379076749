import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelRecord } from '../testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const CHANNELS = [
  { id: 1, name: 'général', kind: 'hybrid', emoji: null, color: null, category_id: null, position: 0, is_default: true },
  { id: 2, name: 'stratégie', kind: 'text', emoji: null, color: '#ff3366', category_id: 10, position: 0, is_default: false },
  { id: 3, name: 'logs', kind: 'system', emoji: null, color: null, category_id: null, position: 1, is_default: false },
].map(channelRecord);
const CATEGORIES = [{ id: 10, party_id: 1, name: 'Jeux', position: 0 }, { id: 11, party_id: 1, name: 'Vide', position: 1 }];

async function setUp(mask: number) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
  b.handle('party_channels_list', () => CHANNELS).handle('party_categories_list', () => CATEGORIES).handle('party_category_delete', () => null);
  const { ChannelColumn } = await import('./ChannelColumn');
  const selected = vi.fn();
  render(<ChannelColumn partyId={1} mask={mask} selected={null} onSelect={selected} reloadKey={0} />);
  await screen.findAllByTestId('party-channel');
  return { b, selected };
}

const containerOf = (id: number) => screen.getAllByTestId('party-channel').find((el) => el.getAttribute('data-channel-id') === String(id))?.closest('[data-container]')?.getAttribute('data-container');

describe('party channel column', () => {
  it('is a plain list without the channel right: no menus, empty categories hidden; the hybrid channel opens first', async () => {
    const { selected } = await setUp(2);
    // The first channel is chosen by an effect once the list has rendered.
    await waitFor(() => expect(selected).toHaveBeenCalledWith(expect.objectContaining({ id: 1 }), false));
    expect(screen.queryByLabelText('Gérer le channel')).toBeNull();
    expect(screen.queryByLabelText('Nouveau channel')).toBeNull();
    expect(screen.getAllByTestId('party-category').map((c) => c.getAttribute('data-category-id'))).toEqual(['10']);
    expect(containerOf(2)).toBe('cat:10');
  });

  it('gives managers the menus and empty categories; deleting a category leaves its channels without one', async () => {
    const { b } = await setUp(4);
    expect(screen.getAllByTestId('party-category')).toHaveLength(2);
    expect(screen.getAllByLabelText('Gérer le channel')).toHaveLength(3);
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const jeux = screen.getAllByTestId('party-category')[0];
    fireEvent.click(within(jeux).getByLabelText('Supprimer la catégorie'));
    await waitFor(() => expect(b.callsOf('party_category_delete')).toEqual([{ token: 'tok', categoryId: 10 }]));
    await waitFor(() => expect(containerOf(2)).toBe('none'));
  });
});
