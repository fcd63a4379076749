import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { maskedEndpoint, peerBlock, wireGuardAddress } from './logic';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const PLACEHOLDER = '__SERVER_PUBKEY_NOT_CONFIGURED__';
const SERVER = { id: 'qu3nzo-eu-paris-01', label: 'Qu3nzo Paris', region: 'EU-West / Paris', endpoint: 'vpn.qu3nzo.example:51820', public_key: PLACEHOLDER, latency_hint_ms: 35 };
const WG_UP = { installed: true, interfaces: [{ interface: 'wg0', ip: '10.8.0.5' }, { interface: 'wg1', ip: '' }], active: true, hint: null };
const WG_DOWN = { installed: true, interfaces: [{ interface: 'wg1', ip: '' }], active: false, hint: "WireGuard est installé mais aucune interface n'est active. Active un tunnel dans l'app WireGuard et reviens ici." };

async function setUp({ wg = WG_UP, servers = [SERVER], installed = { installed: true, binary_path: 'wg', version: 'wireguard-tools v1.0.20210914' } }: { wg?: unknown; servers?: unknown[]; installed?: unknown } = {}) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble()
    .handle('wg_local_status', () => wg)
    .handle('vpn_check_installed', () => installed)
    .handle('vpn_list_quenzo_servers', () => servers)
    .handle('vpn_install_wireguard', () => 'https://wireguard.example/install/')
    .handle('network_local_ip', () => ({ ipv4: '192.168.1.20', ipv6: null }))
    .handle('plugin:os|platform', () => 'linux')
    .handle('plugin:opener|open_url', () => null);
  const { useToastStore } = await import('../../shell/stores/toast');
  const toasts = () => useToastStore.getState().toasts.map((t) => `${t.variant}: ${t.title}${t.description ? ` | ${t.description}` : ''}`);
  const { useTurnRelayStore } = await import('../../shell/voice/turnRelay');
  const { useTurnRelayStatusStore } = await import('./relay');
  const { usePermissionsStore } = await import('../../accounts');
  const { NetworkSettings } = await import('./NetworkSettings');
  const view = () => render(<NetworkSettings />);
  return { b, toasts, relay: useTurnRelayStore, relayStatus: useTurnRelayStatusStore, permissions: usePermissionsStore, view };
}

describe('peer block and endpoint', () => {
  it('writes the [Peer] section one setting a line', () => {
    expect(peerBlock({ publicKey: 'AbC+/=', endpoint: 'vpn.example:51820' })).toBe(
      '[Peer]\nPublicKey = AbC+/=\nEndpoint = vpn.example:51820\nAllowedIPs = 0.0.0.0/0\nPersistentKeepalive = 25',
    );
  });

  it.each([
    ['vpn.qu3nzo.example:51820', 'vpn•••••:51820'],
    ['203.0.113.7:51820', '203•••••:51820'],
    ['short:51820', '•••••:51820'],
    ['[2001:db8::1]:51820', '[20•••••:51820'],
    ['no-port-host.example', 'no-•••••'],
  ])('%s shows as %s', (endpoint, shown) => {
    expect(maskedEndpoint(endpoint)).toBe(shown);
  });

  it('takes the first tunnel that has an address as the VPN address', () => {
    expect(wireGuardAddress({ installed: true, active: true, hint: null, interfaces: [{ interface: 'wg9', ip: '' }, { interface: 'wg0', ip: '10.8.0.5' }] })).toBe('10.8.0.5');
    expect(wireGuardAddress({ installed: true, active: false, hint: null, interfaces: [{ interface: 'wg9', ip: '' }] })).toBeNull();
    expect(wireGuardAddress(null)).toBeNull();
  });
});

describe('Réseau & VPN', () => {
  it('lists the tunnels with their addresses, and one without reads DOWN', async () => {
    const { view } = await setUp();
    view();
    const rows = await screen.findAllByTestId('network-wg-interface');
    expect(rows.map((r) => [r.dataset.interface, r.dataset.ip])).toEqual([['wg0', '10.8.0.5'], ['wg1', '']]);
    expect(rows[1].textContent).toContain("Pas d'IP — tunnel DOWN");
    expect(['network-wg-installed', 'network-wg-active', 'network-wg-count'].map((id) => screen.getByTestId(id).textContent)).toEqual(['WireGuard installé', 'Tunnel actif', '2 interfaces']);
    expect(screen.queryByTestId('network-wg-steps')).toBeNull();
  });

  it.each([
    ['inactive', WG_DOWN, 'Tunnel inactif'],
    ['missing', { installed: false, interfaces: [], active: false, hint: 'WireGuard ne semble pas installé.' }, 'Tunnel inactif'],
  ])('with WireGuard %s: the numbered steps, and "↪ IP VPN" reads "VPN off" and is disabled', async (_name, wg, activeBadge) => {
    const { view } = await setUp({ wg });
    view();
    const steps = await screen.findByTestId('network-wg-steps');
    expect(steps.querySelectorAll('li')).toHaveLength(4);
    expect(steps.textContent).toContain('10.8.0.1/24');
    expect(screen.getByTestId('network-wg-active').textContent).toBe(activeBadge);
    expect(screen.getByTestId('network-wg-hint').textContent).toBe(wg.hint);
    const useVpn = screen.getByTestId('network-turn-use-vpn') as HTMLButtonElement;
    expect(useVpn.textContent).toBe('VPN off');
    expect(useVpn.disabled).toBe(true);
  });

  it('"↪ IP VPN" announces the WireGuard address and listens on every interface', async () => {
    const { view, relay } = await setUp();
    view();
    const useVpn = screen.getByTestId('network-turn-use-vpn') as HTMLButtonElement;
    await waitFor(() => expect(useVpn.disabled).toBe(false));
    expect(useVpn.textContent).toBe('↪ IP VPN');
    fireEvent.click(useVpn);
    expect([relay.getState().host, relay.getState().bindHost]).toEqual(['10.8.0.5', '0.0.0.0']);
    expect((screen.getByTestId('network-turn-host') as HTMLInputElement).value).toBe('10.8.0.5');
    expect((screen.getByTestId('network-turn-bind') as HTMLInputElement).value).toBe('0.0.0.0');
  });

  it.each([
    ['the first that starts', ['wireguard-gui'], 'success: WireGuard ouvert | nm-connection-editor', null],
    ['none: the install page in the browser', ['wireguard-gui', 'wg-gui', 'nm-connection-editor'], "default: Page d'installation ouverte | https://wireguard.example/install/", 'https://wireguard.example/install/'],
  ])('"Ouvrir WireGuard" on Linux tries the WireGuard apps in turn: %s', async (_name, missing, toast, opened) => {
    const { b, view, toasts } = await setUp();
    b.handle('plugin:shell|spawn', (a) => {
      const program = String(a!.program);
      if (missing.includes(program) || program === 'wg-gui') throw new Error(`failed to spawn ${program}`);
      return 4242;
    });
    view();
    fireEvent.click(screen.getByTestId('network-wg-open'));
    await waitFor(() => expect(toasts()).toContain(toast));
    expect(b.callsOf('plugin:shell|spawn').map((a) => a!.program)).toEqual(['wireguard-gui', 'wg-gui', 'nm-connection-editor']);
    expect(b.callsOf('plugin:shell|spawn')[0]).toEqual({ program: 'wireguard-gui', args: [], options: {} });
    expect(b.callsOf('plugin:opener|open_url')).toEqual(opened ? [{ url: opened }] : []);
  });

  it.each([
    ['windows', 'cmd', ['/c', 'start "" wireguard.exe']],
    ['macos', 'bash', ['-c', 'open -a WireGuard']],
  ])('"Ouvrir WireGuard" on %s starts the WireGuard app, else opens the install page', async (platform, program, args) => {
    const { b } = await setUp();
    const { openWireGuard } = await import('./logic');
    b.handle('plugin:shell|execute', () => ({ code: 0, signal: null, stdout: '', stderr: '' }));
    expect(await openWireGuard(platform)).toEqual({ app: 'WireGuard' });
    expect(b.callsOf('plugin:shell|execute')).toEqual([{ program, args, options: {} }]);
    b.fail('plugin:shell|execute', `Program not allowed on the configured shell scope: ${program}`);
    expect(await openWireGuard(platform)).toEqual({ installPage: 'https://wireguard.example/install/' });
    b.handle('plugin:shell|execute', () => ({ code: 1, signal: null, stdout: '', stderr: 'not found' }));
    expect(await openWireGuard(platform)).toEqual({ installPage: 'https://wireguard.example/install/' });
    expect(b.callsOf('plugin:opener|open_url')).toHaveLength(2);
    expect(b.callsOf('plugin:shell|spawn')).toHaveLength(0);
  });

  it('copies the [Peer] block of a configured server and refuses a placeholder key, the endpoint masked', async () => {
    const configured = { ...SERVER, id: 'qu3nzo-eu-2', label: 'Qu3nzo Lyon', public_key: 'k3y+PUBLIC=' };
    const { view, toasts } = await setUp({ servers: [SERVER, configured] });
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    view();
    const rows = await screen.findAllByTestId('network-vpn-server');
    expect(rows[0].textContent).toContain('vpn•••••:51820');
    expect(rows.some((r) => r.textContent!.includes('vpn.qu3nzo.example'))).toBe(false);
    expect(rows[0].textContent).toContain('~35 ms');
    fireEvent.click(within(rows[0]).getByTestId('network-vpn-config'));
    expect(toasts()).toEqual(['warning: Clé publique non configurée — preview mode.']);
    expect(writeText).not.toHaveBeenCalled();
    fireEvent.click(within(rows[1]).getByTestId('network-vpn-config'));
    await waitFor(() => expect(writeText).toHaveBeenCalledWith('[Peer]\nPublicKey = k3y+PUBLIC=\nEndpoint = vpn.qu3nzo.example:51820\nAllowedIPs = 0.0.0.0/0\nPersistentKeepalive = 25'));
    expect(toasts()).toContain('success: Config copiée | Le bloc [Peer] de Qu3nzo Lyon est dans le presse-papiers.');
  });

  it('shows the WireGuard version, or "Installer WireGuard" opening its page', async () => {
    const first = await setUp();
    first.view();
    expect((await screen.findByTestId('network-vpn-installed')).textContent).toBe('WireGuard wireguard-tools v1.0.20210914');
    expect(screen.queryByTestId('network-vpn-install')).toBeNull();
    cleanup();
    vi.resetModules();
    const { b, view, toasts } = await setUp({ installed: { installed: false, binary_path: null, version: null } });
    view();
    fireEvent.click(await screen.findByTestId('network-vpn-install'));
    await waitFor(() => expect(toasts()).toContain("success: Page d'installation ouverte | https://wireguard.example/install/"));
    expect(b.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://wireguard.example/install/' }]);
  });

  it('keeps the local address hidden until asked, remembers the choice, and refreshes it', async () => {
    const { b, view } = await setUp();
    view();
    await screen.findAllByTestId('network-wg-interface');
    expect(screen.queryByTestId('network-ipv4')).toBeNull();
    expect(b.callsOf('network_local_ip')).toHaveLength(0);
    fireEvent.click(screen.getByTestId('network-local-ip-toggle'));
    await waitFor(() => expect(screen.getByTestId('network-ipv4').textContent).toBe('192.168.1.20'));
    expect(screen.getByTestId('network-ipv6').textContent).toBe('indisponible');
    expect(JSON.parse(localStorage.getItem('qu3nzo.network-prefs.v1')!)).toEqual({ state: { showLocalIp: true }, version: 1 });
    b.handle('network_local_ip', () => ({ ipv4: '192.168.1.21', ipv6: 'fe80::1' }));
    fireEvent.click(screen.getByTestId('network-local-ip-refresh'));
    await waitFor(() => expect(screen.getByTestId('network-ipv6').textContent).toBe('fe80::1'));
    expect(screen.getByTestId('network-ipv4').textContent).toBe('192.168.1.21');
  });

  it.each([
    ['0', 3478, 'Port invalide : entre 1 et 65535.'],
    ['70000', 3478, 'Port invalide : entre 1 et 65535.'],
    ['34x', 3478, 'Port invalide : entre 1 et 65535.'],
    ['3590', 3590, null],
  ])('the port field: %s keeps %d', async (typed, port, error) => {
    const { view, relay } = await setUp();
    view();
    const field = screen.getByTestId('network-turn-port') as HTMLInputElement;
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(relay.getState().port).toBe(port);
    expect(field.value).toBe(String(port));
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(error);
  });

  it('changes a field only when it is left or Enter is pressed; Escape puts it back', async () => {
    const { view, relay } = await setUp();
    view();
    const host = screen.getByTestId('network-turn-host') as HTMLInputElement;
    fireEvent.change(host, { target: { value: '10.0.0.9' } });
    expect(relay.getState().host).toBe('localhost');
    fireEvent.keyDown(host, { key: 'Escape' });
    expect(host.value).toBe('localhost');
    fireEvent.change(host, { target: { value: '  ' } });
    fireEvent.blur(host);
    expect(host.value).toBe('localhost');
    fireEvent.change(host, { target: { value: ' 10.0.0.9 ' } });
    fireEvent.blur(host);
    expect(relay.getState().host).toBe('10.0.0.9');
  });

  it.each([
    ['starting', { syncing: true }, true, 'Démarrage du serveur TURN…'],
    ['stopping', { syncing: true }, false, 'Arrêt du serveur TURN…'],
    ['running', { status: { running: true, bound_addr: '127.0.0.1:3478', realm: 'qu3nzo.local', error: null } }, true, 'Serveur TURN local actif sur 127.0.0.1:3478 · realm qu3nzo.local'],
    ['error', { status: { running: false, bound_addr: null, realm: null, error: 'Bind UDP 127.0.0.1:3478 a échoué : Address in use' } }, true, 'Erreur : Bind UDP 127.0.0.1:3478 a échoué : Address in use'],
    ['stopped', {}, false, 'Serveur TURN local arrêté'],
  ])('the relay status line: %s', async (state, patch, enabled, text) => {
    const { view, relay, relayStatus } = await setUp();
    relay.getState().actions.setEnabled(enabled);
    view();
    act(() => relayStatus.setState(patch));
    const line = screen.getByTestId('network-turn-status');
    expect(line.dataset.state).toBe(state === 'stopping' ? 'starting' : state);
    expect(line.textContent).toBe(text);
  });

  it('shows the user name and the start of the credential, and draws new ones', async () => {
    const { view, relay } = await setUp();
    relay.getState().actions.setCredentials('quenzo-abc123', 'ABCDEFGHijklmnop12345678');
    view();
    expect(screen.getByTestId('network-turn-username').textContent).toBe('quenzo-abc123');
    expect(screen.getByTestId('network-turn-credential').textContent).toBe('ABCDEFGH…');
    fireEvent.click(screen.getByTestId('network-turn-regenerate'));
    expect(screen.getByTestId('network-turn-username').textContent).toMatch(/^quenzo-[A-Za-z0-9]{6}$/);
    expect(screen.getByTestId('network-turn-credential').textContent).toBe(`${relay.getState().credential.slice(0, 8)}…`);
    expect(relay.getState().credential).not.toBe('ABCDEFGHijklmnop12345678');
  });

  it.each([
    ['normal', true],
    ['contributor', false],
    ['official', false],
  ] as const)('tier %s: told about the maker relay fallback: %s', async (tier, told) => {
    const { view, permissions } = await setUp();
    permissions.getState().actions.setTier(tier);
    view();
    expect(!!screen.queryByTestId('network-turn-tier-note')).toBe(told);
  });

  it('turns the relay on and off from its switch', async () => {
    const { view, relay } = await setUp();
    view();
    const toggle = screen.getByTestId('network-turn-toggle') as HTMLInputElement;
    fireEvent.click(toggle);
    expect(relay.getState().enabled).toBe(true);
    fireEvent.click(toggle);
    expect(relay.getState().enabled).toBe(false);
  });
});
