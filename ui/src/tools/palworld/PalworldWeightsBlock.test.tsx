import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import { PalworldWeightsBlock } from './PalworldWeightsBlock';

beforeAll(() => initI18n());
beforeEach(() => {
  useToastStore.getState().actions.reset();
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected' });
});
afterEach(() => cleanup());

const toasts = () => useToastStore.getState().toasts.map((t) => [t.variant, t.title]);
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const defaults = { wPlayerLevel: 5, wPalLevel: 1, wPalNormal: 1, wPalShiny: 2, wPalBoss: 3 };

describe('Palworld scoring of a group', () => {
  it('clamps typed weights, saves them and shows the stored answer', async () => {
    const bridge = installBridgeDouble()
      .handle('palworld_stats_get', () => defaults)
      .handle('palworld_stats_set', (a) => ({ ...(a as { config: object }).config, wPalNormal: 4 }));
    render(<PalworldWeightsBlock groupId="G1" />);
    await waitFor(() => expect(field('Niveau du joueur').value).toBe('5'));
    fireEvent.change(field('Pal boss / alpha'), { target: { value: '5000' } });
    fireEvent.blur(field('Pal boss / alpha'));
    expect(field('Pal boss / alpha').value).toBe('1000');
    // Not left yet: clamped when sent.
    fireEvent.change(field('Pal shiny / lucky'), { target: { value: '-4' } });
    fireEvent.click(screen.getByText('Enregistrer le barème'));
    await waitFor(() => expect(toasts()).toEqual([['success', 'Barème enregistré']]));
    expect(bridge.callsOf('palworld_stats_set')).toEqual([
      { token: 'tok', groupId: 'G1', config: { wPlayerLevel: 5, wPalLevel: 1, wPalNormal: 1, wPalShiny: 0, wPalBoss: 1000 } },
    ]);
    expect(field('Pal normal').value).toBe('4');
    expect(field('Pal shiny / lucky').value).toBe('0');
  });

  it('names the refusal when the weights cannot be read or stored', async () => {
    installBridgeDouble().fail('palworld_stats_get', 'Session expirée, reconnecte-toi');
    render(<PalworldWeightsBlock groupId="G1" />);
    await screen.findByText('Barème indisponible');
    cleanup();
    installBridgeDouble().handle('palworld_stats_get', () => defaults).fail('palworld_stats_set', 'Réservé aux admins du groupe.');
    render(<PalworldWeightsBlock groupId="G1" />);
    await waitFor(() => expect(field('Niveau des pals').value).toBe('1'));
    fireEvent.click(screen.getByText('Enregistrer le barème'));
    await waitFor(() => expect(toasts()).toEqual([['danger', 'Réservé aux admins du groupe.']]));
  });

});
