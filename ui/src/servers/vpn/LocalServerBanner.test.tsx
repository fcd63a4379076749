import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { groupParty } from '../../parties/testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const UP = { installed: true, interfaces: [{ interface: 'wg0', ip: '' }, { interface: 'quenzo-vpn', ip: '10.8.0.2' }], active: true, hint: null };
const DOWN = { installed: true, interfaces: [], active: false, hint: "WireGuard est installé mais aucune interface n'est active. Active un tunnel dans l'app WireGuard et reviens ici." };

async function setUp({ wg = UP as unknown, failure = null as string | null, isHost = true, game = 'minecraft' as string | null, connection = '10.8.0.2:25565' as string | null, install = null as Record<string, string> | null } = {}) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  let answer = wg;
  b.handle('wg_local_status', () => answer);
  if (failure) b.fail('wg_local_status', failure);
  if (install) localStorage.setItem('qu3nzo:installState:41', JSON.stringify({ presetId: 'mc-docker', vars: install, installedAt: 1 }));
  const { partyFromRow } = await import('../../parties');
  const party = partyFromRow(groupParty({ id: 41, title: 'LAN', party_type: 'dedicated_local', status: 'open', host_user_id: 7, game_slug: game, connection_info: connection }));
  const { useNavigationStore } = await import('../../shell/stores/navigation');
  const { LocalServerBanner } = await import('./LocalServerBanner');
  render(<LocalServerBanner party={party} isHost={isHost} />);
  return { b, nav: () => useNavigationStore.getState(), answer: (next: unknown) => { answer = next; } };
}

const address = async () => (await screen.findByTestId('local-server-address')).textContent;

describe('local-server banner', () => {
  it.each<[string, Parameters<typeof setUp>[0], string]>([
    ['the host with a recorded install: its port', { install: { port: '25599', container_name: 'mc' } }, '10.8.0.2:25599'],
    ['the host without install: the game\'s catalogue port', { connection: '1.2.3.4:1' }, '10.8.0.2:25565'],
    ['the host of a Rust server', { game: 'rust', connection: null }, '10.8.0.2:28015'],
    ['the host of an unknown game: the port of the party\'s address', { game: 'chess', connection: '10.0.0.9:7777' }, '10.8.0.2:7777'],
    ['a member: the address the host recorded', { isHost: false, connection: '10.8.0.9:25565' }, '10.8.0.9:25565'],
  ])('offers %s', async (_name, given, expected) => {
    await setUp(given);
    expect(await address()).toBe(expected);
    expect(screen.getByText('Les membres se connectent via :')).toBeTruthy();
    expect(screen.getByTestId('local-server-copy')).toBeTruthy();
  });

  it('without a tunnel says WireGuard is inactive, points to the network settings and checks again', async () => {
    const { b, nav, answer } = await setUp({ wg: DOWN });
    const banner = await screen.findByTestId('local-server-banner');
    await waitFor(() => expect(banner.dataset.state).toBe('inactive'));
    expect(banner.textContent).toContain('WireGuard inactif');
    expect(banner.textContent).toContain("aucune interface n'est active");
    fireEvent.click(screen.getByTestId('local-server-settings'));
    expect(nav()).toMatchObject({ settingsOpen: true, settingsSection: 'network' });
    answer(UP);
    fireEvent.click(screen.getByText('Re-vérifier'));
    expect(await address()).toBe('10.8.0.2:25565');
    expect(b.callsOf('wg_local_status')).toEqual([undefined, undefined]);
  });

  it('shows a failed detection as inactive with its text, and opens the private network view', async () => {
    const { nav } = await setUp({ failure: 'boom' });
    await waitFor(() => expect(screen.getByTestId('local-server-banner').dataset.state).toBe('inactive'));
    expect(screen.getByText('Détection WireGuard échouée : boom')).toBeTruthy();
    fireEvent.click(screen.getByText('Ouvrir Zader EDA'));
    expect(nav().mainView).toBe('squadvpn');
  });
});
