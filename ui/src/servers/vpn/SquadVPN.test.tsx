import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const SERVER_KEY = 'hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=';

async function setUp({ publicKey = null as string | null, status = 'disconnected' } = {}) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  let tunnel = { status, interface: null, ip: status === 'connected' ? '10.8.0.2' : null, rx_bytes: 0, tx_bytes: 0 };
  let key = publicKey;
  b.handle('vpn_get_public_key', () => key)
    .handle('vpn_generate_keypair', () => {
      key = 'CLIENTPUB=';
      return { private_key: 'CLIENTPRIV=', public_key: key };
    })
    .handle('vpn_get_status', () => tunnel)
    .handle('vpn_save_config', () => '/run/user/0/quenzo-vpn.conf')
    .handle('vpn_start', () => {
      tunnel = { ...tunnel, status: 'connected', ip: '10.8.0.2' };
      return null;
    })
    .handle('vpn_stop', () => {
      tunnel = { ...tunnel, status: 'disconnected', ip: null };
      return null;
    })
    .handle('vpn_get_stats', () => ({ ip: '10.8.0.2', rx_bytes: 1536, tx_bytes: 5 * 1024 * 1024 }));
  const { useToastStore } = await import('../../shell/stores/toast');
  const toasts = () => useToastStore.getState().toasts.map((t) => `${t.title}${t.description ? ` | ${t.description}` : ''}`);
  const { useVpnStore } = await import('./store');
  const { SquadVPN } = await import('./SquadVPN');
  render(<SquadVPN />);
  await screen.findByTestId('squad-vpn');
  return { b, toasts, store: useVpnStore };
}

const toggle = () => screen.getByTestId('vpn-toggle') as HTMLButtonElement;
const save = () => screen.getByTestId('vpn-save-preset') as HTMLButtonElement;
const type = (field: string, value: string) => fireEvent.change(screen.getByTestId(`vpn-field-${field}`), { target: { value } });

function fillPreset(over: Record<string, string> = {}) {
  const values = { label: 'Squad', endpoint: '192.0.2.1:51820', serverPublicKey: SERVER_KEY, clientIp: '10.8.0.2/32', allowedIps: '10.8.0.0/24', ...over };
  for (const [k, v] of Object.entries(values)) type(k, v);
}

describe('Zader EDA', () => {
  it('generates a key, adds a preset and connects, then disconnects', async () => {
    const { b, toasts, store } = await setUp();
    expect(screen.getByText('Tunnel WireGuard chiffré · par squad · zéro relais Qu3nzo')).toBeTruthy();
    expect(screen.getByTestId('vpn-status').textContent).toBe('Déconnecté');
    expect(toggle().disabled).toBe(true);
    fireEvent.click(await screen.findByText('Générer la clé WireGuard'));
    expect((await screen.findByTestId('vpn-public-key')).textContent).toBe('CLIENTPUB=');
    expect(toasts()).toContain('Clé WireGuard générée');
    expect(screen.getByText('Renouveler la clé (révoque l’ancienne)')).toBeTruthy();
    // A key alone is not enough: a preset is needed.
    expect(toggle().disabled).toBe(true);
    expect(screen.getByTestId('vpn-preset-count').textContent).toBe('0/20');
    expect((screen.getByTestId('vpn-field-allowedIps') as HTMLInputElement).value).toBe('0.0.0.0/0');
    expect((screen.getByTestId('vpn-field-keepalive') as HTMLInputElement).value).toBe('25');
    fillPreset({ dns: ' 1.1.1.1 ' });
    fireEvent.click(save());
    expect(toasts()).toContain('Preset peer ajouté');
    const card = screen.getByTestId('vpn-preset');
    expect(card.dataset.active).toBe('true');
    expect(within(card).getByTestId('vpn-preset-dns').textContent).toBe('DNS 1.1.1.1');
    expect(within(card).getByTestId('vpn-preset-keepalive').textContent).toBe('keepalive 25 s');
    expect(screen.getByTestId('vpn-preset-count').textContent).toBe('1/20');
    // The form is emptied for the next one.
    expect((screen.getByTestId('vpn-field-label') as HTMLInputElement).value).toBe('');
    expect(toggle().disabled).toBe(false);
    fireEvent.click(toggle());
    await waitFor(() => expect(screen.getByTestId('vpn-status').textContent).toBe('Connecté'));
    expect(toasts()).toContain('VPN connecté | Tunnel : Squad');
    expect(b.callsOf('vpn_save_config')[0]).toEqual({ peer: { server_public_key: SERVER_KEY, endpoint: '192.0.2.1:51820', client_ip: '10.8.0.2/32', allowed_ips: '10.8.0.0/24', dns: '1.1.1.1', keepalive: 25 } });
    expect(screen.getByTestId('vpn-tunnel-ip').textContent).toBe('10.8.0.2');
    expect(toggle().textContent).toBe('Déconnecter');
    // Escape on the page changes nothing.
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.getByTestId('squad-vpn').dataset.status).toBe('connected');
    // The status shows connected a render before the switch is free again.
    await waitFor(() => expect(toggle().disabled).toBe(false));
    fireEvent.click(toggle());
    await waitFor(() => expect(screen.getByTestId('vpn-status').textContent).toBe('Déconnecté'));
    expect(toasts()).toContain('VPN déconnecté');
    expect(screen.queryByTestId('vpn-tunnel')).toBeNull();
    expect(store.getState()).toMatchObject({ rxBytes: 0, txBytes: 0, ip: null });
  });

  it('reads the traffic every 5 seconds while connected', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { b } = await setUp({ publicKey: 'CLIENTPUB=', status: 'connected' });
    await waitFor(() => expect(screen.getByTestId('vpn-status').textContent).toBe('Connecté'));
    expect(b.callsOf('vpn_get_stats')).toHaveLength(0);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5000);
    });
    expect(b.callsOf('vpn_get_stats')).toHaveLength(1);
    expect(screen.getByTestId('vpn-rx').textContent).toBe('1.5 KB');
    expect(screen.getByTestId('vpn-tx').textContent).toBe('5.0 MB');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5000);
    });
    expect(b.callsOf('vpn_get_stats')).toHaveLength(2);
  });

  it.each([
    ['an endpoint without port', { endpoint: '192.0.2.1' }],
    ['an endpoint with a space', { endpoint: 'vpn host:51820' }],
    ['a client IP without prefix length', { clientIp: '10.8.0.2' }],
    ['no label', { label: '  ' }],
    ['no server key', { serverPublicKey: '' }],
    ['no allowed IPs', { allowedIps: '' }],
  ])('keeps "Enregistrer le peer" disabled with %s', async (_name, over) => {
    await setUp();
    fillPreset(over);
    expect(save().disabled).toBe(true);
    fireEvent.submit(screen.getByTestId('vpn-preset-form'));
    expect(screen.queryByTestId('vpn-preset')).toBeNull();
  });

  it('takes digits only as keepalive and saves an empty one as none', async () => {
    const { store } = await setUp();
    fillPreset();
    type('keepalive', '2a5s');
    expect((screen.getByTestId('vpn-field-keepalive') as HTMLInputElement).value).toBe('25');
    type('keepalive', '');
    fireEvent.click(save());
    expect(store.getState().presets[0]).toMatchObject({ keepalive: null, dns: null });
    expect(screen.queryByTestId('vpn-preset-keepalive')).toBeNull();
  });

  it('stops at 20 presets', async () => {
    const { store } = await setUp();
    const add = store.getState().actions.addPreset;
    act(() => {
      for (let i = 0; i < 20; i++) add({ label: `P${i}`, serverPublicKey: SERVER_KEY, endpoint: '192.0.2.1:51820', clientIp: '10.8.0.2/32', allowedIps: '10.8.0.0/24', dns: null, keepalive: 25 });
    });
    expect(screen.getByTestId('vpn-preset-count').textContent).toBe('20/20');
    expect(screen.getByTestId('vpn-presets-full')).toBeTruthy();
    expect((screen.getByTestId('vpn-field-label') as HTMLInputElement).disabled).toBe(true);
    expect(save().disabled).toBe(true);
    fireEvent.submit(screen.getByTestId('vpn-preset-form'));
    expect(store.getState().presets).toHaveLength(20);
  });

  it('selects a preset by its card and refuses to delete the active one while connected', async () => {
    const { toasts, store } = await setUp({ publicKey: 'CLIENTPUB=' });
    fillPreset({ label: 'Alpha' });
    fireEvent.click(save());
    fillPreset({ label: 'Beta' });
    fireEvent.click(save());
    const card = (label: string) => screen.getAllByTestId('vpn-preset').find((c) => c.textContent?.includes(label))!;
    expect(card('Beta').dataset.active).toBe('true');
    fireEvent.click(within(card('Alpha')).getByRole('radio'));
    expect(card('Alpha').dataset.active).toBe('true');
    fireEvent.click(toggle());
    await waitFor(() => expect(screen.getByTestId('vpn-status').textContent).toBe('Connecté'));
    fireEvent.click(card('Alpha').querySelector('[data-action="remove"]')!);
    expect(toasts()).toContain('Déconnecte d’abord le VPN');
    expect(store.getState().presets).toHaveLength(2);
    // Another preset goes even while connected.
    fireEvent.click(card('Beta').querySelector('[data-action="remove"]')!);
    expect(store.getState().presets.map((p) => p.label)).toEqual(['Alpha']);
  });

  it('shows a tunnel failure in a toast and as the last error until "Effacer"', async () => {
    const { b, toasts } = await setUp({ publicKey: 'CLIENTPUB=' });
    b.fail('vpn_start', 'wg-quick up : program not found');
    fillPreset();
    fireEvent.click(save());
    fireEvent.click(toggle());
    expect((await screen.findByTestId('vpn-error')).textContent).toContain('wg-quick up : program not found');
    expect(screen.getByTestId('vpn-status').textContent).toBe('Erreur');
    expect(toasts()).toContain('Échec tunnel VPN | wg-quick up : program not found');
    fireEvent.click(screen.getByText('Effacer'));
    expect(screen.queryByTestId('vpn-error')).toBeNull();
  });

  it('says so when the key cannot be generated', async () => {
    const { b, toasts } = await setUp();
    b.fail('vpn_generate_keypair', 'Keychain VPN sauvegarde clé privée : Trousseau du système indisponible');
    fireEvent.click(await screen.findByText('Générer la clé WireGuard'));
    await waitFor(() => expect(toasts()).toContain('Génération impossible | Keychain VPN sauvegarde clé privée : Trousseau du système indisponible'));
    expect(screen.queryByTestId('vpn-public-key')).toBeNull();
  });

  it('keeps the auto-connect choice', async () => {
    const { store } = await setUp();
    const sw = screen.getByRole('switch', { name: /Connecter le VPN au démarrage d’une session voice squad/ }) as HTMLInputElement;
    expect(sw.checked).toBe(false);
    fireEvent.click(sw);
    expect(store.getState().autoConnectOnVoice).toBe(true);
    expect(JSON.parse(localStorage.getItem('qu3nzo:vpn:v1')!).state.autoConnectOnVoice).toBe(true);
  });
});
