import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const KEY = 'qu3nzo:vpn:v1';
const fields = (label: string, over: Record<string, unknown> = {}) => ({
  label, serverPublicKey: 'SRV=', endpoint: '192.0.2.1:51820', clientIp: '10.8.0.2/32', allowedIps: '10.8.0.0/24', dns: null as string | null, keepalive: 25 as number | null, ...over,
});

async function setUp() {
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useVpnStore } = await import('./store');
  return { b, store: useVpnStore, actions: useVpnStore.getState().actions };
}

describe('private-network store', () => {
  it('keeps at most 20 presets, the newest active, and writes only its listed fields', async () => {
    const { store, actions } = await setUp();
    for (let i = 1; i <= 21; i++) actions.addPreset(fields(`P${i}`));
    const s = store.getState();
    expect(s.presets).toHaveLength(20);
    expect(s.presets[0].label).toBe('P2');
    expect(s.presets[19].label).toBe('P21');
    expect(s.activePresetId).toBe(s.presets[19].id);
    expect(s.presets[19].id).toMatch(/^vpnpeer-[0-9a-z]+-[0-9a-z]{5}$/);
    actions.toggleAutoConnect();
    const stored = JSON.parse(localStorage.getItem(KEY)!);
    expect(Object.keys(stored.state).sort()).toEqual(['activePresetId', 'autoConnectOnVoice', 'presets']);
    expect(stored.state.autoConnectOnVoice).toBe(true);
    expect(stored.state.presets).toHaveLength(20);
  });

  it('reads back the last 20 of 25 stored presets, auto-connect off unless stored true', async () => {
    const presets = Array.from({ length: 25 }, (_, i) => ({ id: `vpnpeer-${i}-abcde`, ...fields(`P${i}`), createdAt: i }));
    localStorage.setItem(KEY, JSON.stringify({ state: { presets, activePresetId: 'vpnpeer-24-abcde', autoConnectOnVoice: 'yes', status: 'connected' }, version: 0 }));
    const { store } = await setUp();
    const s = store.getState();
    expect(s.presets.map((p) => p.label)).toEqual(presets.slice(5).map((p) => p.label));
    expect(s.activePresetId).toBe('vpnpeer-24-abcde');
    expect(s.autoConnectOnVoice).toBe(false);
    // The tunnel's state is never taken from storage.
    expect(s.status).toBe('disconnected');
  });

  it('clears the active id when its preset goes, keeps it when another goes', async () => {
    const { store, actions } = await setUp();
    const a = actions.addPreset(fields('A'));
    const b = actions.addPreset(fields('B'));
    actions.removePreset(a.id);
    expect(store.getState().activePresetId).toBe(b.id);
    actions.updatePreset(b.id, { label: 'B2', id: 'other' } as never);
    expect(store.getState().presets).toEqual([expect.objectContaining({ id: b.id, label: 'B2' })]);
    actions.removePreset(b.id);
    expect(store.getState()).toMatchObject({ presets: [], activePresetId: null });
  });

  it('refuses to connect without an active preset and calls nothing', async () => {
    const { b, store, actions } = await setUp();
    actions.addPreset(fields('A'));
    actions.setActivePresetId(null);
    await expect(actions.connect()).rejects.toThrow('Aucun preset peer actif — ajoute-en un avant de connecter.');
    expect(store.getState()).toMatchObject({ status: 'error', error: 'Aucun preset peer actif — ajoute-en un avant de connecter.' });
    expect(b.calls).toEqual([]);
  });

  it('connects: the peer record of the active preset, the start, then the status', async () => {
    const { b, store, actions } = await setUp();
    b.handle('vpn_save_config', () => '/run/user/0/quenzo-vpn.conf')
      .handle('vpn_start', () => null)
      .handle('vpn_get_status', () => ({ status: 'connected', interface: null, ip: '10.8.0.2', rx_bytes: 0, tx_bytes: 0 }));
    actions.addPreset(fields('Old'));
    actions.addPreset(fields('Squad', { dns: ' 1.1.1.1 ', keepalive: null, clientIp: '10.8.0.5/32' }));
    await actions.connect();
    expect(b.calls.map((c) => c.cmd)).toEqual(['vpn_save_config', 'vpn_start', 'vpn_get_status']);
    expect(b.callsOf('vpn_save_config')).toEqual([{ peer: { server_public_key: 'SRV=', endpoint: '192.0.2.1:51820', client_ip: '10.8.0.5/32', allowed_ips: '10.8.0.0/24', dns: '1.1.1.1' } }]);
    // None of the tunnel commands carries the session token.
    expect(b.calls.every((c) => !c.args || !('token' in c.args))).toBe(true);
    expect(store.getState()).toMatchObject({ status: 'connected', ip: '10.8.0.2', confPath: '/run/user/0/quenzo-vpn.conf', error: null });
  });

  it.each([
    ['the file cannot be written', 'vpn_save_config', 'Aucune clé VPN — appelle vpn_generate_keypair d\'abord'],
    ['the tunnel does not start', 'vpn_start', 'wg-quick up échoué : RTNETLINK answers: Operation not permitted'],
  ])('keeps the message when %s', async (_name, cmd, message) => {
    const { b, store, actions } = await setUp();
    b.handle('vpn_save_config', () => '/tmp/quenzo-vpn.conf').handle('vpn_start', () => null).fail(cmd, message);
    actions.addPreset(fields('A'));
    await expect(actions.connect()).rejects.toThrow(message);
    expect(store.getState()).toMatchObject({ status: 'error', error: message });
    expect(b.callsOf('vpn_get_status')).toEqual([]);
  });

  it('disconnects to zero counters, and keeps a failed stop as an error', async () => {
    const { b, store, actions } = await setUp();
    store.setState({ status: 'connected', ip: '10.8.0.2', rxBytes: 4096, txBytes: 2048 });
    b.handle('vpn_stop', () => null);
    await actions.disconnect();
    expect(store.getState()).toMatchObject({ status: 'disconnected', ip: null, rxBytes: 0, txBytes: 0 });
    store.setState({ status: 'connected', ip: '10.8.0.2' });
    b.fail('vpn_stop', 'wg-quick down échoué : busy');
    await expect(actions.disconnect()).rejects.toThrow('busy');
    expect(store.getState()).toMatchObject({ status: 'error', ip: '10.8.0.2', error: 'wg-quick down échoué : busy' });
  });

  it('reads the traffic only into a connected tunnel and ignores a failed read', async () => {
    const { b, store, actions } = await setUp();
    store.setState({ status: 'connected', ip: '10.8.0.2' });
    b.handle('vpn_get_stats', () => ({ ip: '10.8.0.2', rx_bytes: 1500, tx_bytes: 900 }));
    await actions.refreshStats();
    expect(store.getState()).toMatchObject({ rxBytes: 1500, txBytes: 900 });
    b.fail('vpn_get_stats', 'boom');
    await actions.refreshStats();
    expect(store.getState()).toMatchObject({ rxBytes: 1500, txBytes: 900, error: null });
    // A read answered after a disconnect brings nothing back.
    store.setState({ status: 'disconnected', rxBytes: 0, txBytes: 0 });
    b.handle('vpn_get_stats', () => ({ ip: '10.8.0.2', rx_bytes: 99, tx_bytes: 99 }));
    await actions.refreshStats();
    expect(store.getState()).toMatchObject({ rxBytes: 0, txBytes: 0 });
  });

  it('keeps only the public half of a new key pair', async () => {
    const { b, store, actions } = await setUp();
    b.handle('vpn_generate_keypair', () => ({ private_key: 'PRIVATE=', public_key: 'PUBLIC=' })).handle('vpn_get_public_key', () => null);
    await actions.getPublicKey();
    expect(store.getState().publicKey).toBeNull();
    expect(await actions.generateKeypair()).toBe('PUBLIC=');
    expect(JSON.stringify(store.getState())).not.toContain('PRIVATE=');
    expect(localStorage.getItem(KEY) ?? '').not.toContain('PRIVATE=');
  });

  it('asks the directory for a peer configuration with the session token', async () => {
    const { b, actions } = await setUp();
    b.handle('vpn_request_peer_config', () => ({ server_public_key: 'S=', endpoint: 'vpn.example.org:51820', client_ip: '10.8.0.124/32', allowed_ips: '10.8.0.0/24', dns: null, keepalive: 25 }));
    expect(await actions.requestPeerConfig('tok', 'abc')).toEqual({ serverPublicKey: 'S=', endpoint: 'vpn.example.org:51820', clientIp: '10.8.0.124/32', allowedIps: '10.8.0.0/24', dns: null, keepalive: 25 });
    expect(b.callsOf('vpn_request_peer_config')).toEqual([{ token: 'tok', publicKey: 'abc' }]);
  });

  it.each<[string, { auto: boolean; preset: boolean; status: string }, string, string[]]>([
    ['off', { auto: false, preset: true, status: 'disconnected' }, 'skipped', []],
    ['no preset', { auto: true, preset: false, status: 'disconnected' }, 'skipped', []],
    ['already up', { auto: true, preset: true, status: 'connected' }, 'skipped', ['vpn_get_status']],
    ['down', { auto: true, preset: true, status: 'disconnected' }, 'connected', ['vpn_get_status', 'vpn_save_config', 'vpn_start', 'vpn_get_status']],
  ])('a voice session with auto-connect: %s', async (_name, given, outcome, calls) => {
    const { b, store, actions } = await setUp();
    let status = given.status;
    b.handle('vpn_get_status', () => ({ status, ip: status === 'connected' ? '10.8.0.2' : null, rx_bytes: 0, tx_bytes: 0 }))
      .handle('vpn_save_config', () => '/tmp/quenzo-vpn.conf')
      .handle('vpn_start', () => {
        status = 'connected';
        return null;
      });
    if (given.preset) actions.addPreset(fields('A'));
    if (given.auto) actions.toggleAutoConnect();
    expect(await actions.connectForVoice()).toBe(outcome);
    expect(b.calls.map((c) => c.cmd)).toEqual(calls);
    if (outcome === 'connected') expect(store.getState().status).toBe('connected');
  });
});
