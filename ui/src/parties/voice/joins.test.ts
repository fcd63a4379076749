// A party voice session being joined reaches the servers area, which brings
// the squad's private network up with it when the user asked for it.
import { beforeEach, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const preset = { id: 'vpnpeer-1-abcde', label: 'Squad', serverPublicKey: 'SRV=', endpoint: '192.0.2.1:51820', clientIp: '10.8.0.2/32', allowedIps: '10.8.0.0/24', dns: null, keepalive: 25, createdAt: 1 };

it.each([
  ['asked', true, ['vpn_get_status', 'vpn_save_config', 'vpn_start', 'vpn_get_status']],
  ['not asked', false, []],
])('joining a party voice session with the tunnel %s', async (_name, auto, calls) => {
  localStorage.setItem('qu3nzo:vpn:v1', JSON.stringify({ state: { presets: [preset], activePresetId: preset.id, autoConnectOnVoice: auto }, version: 0 }));
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  let status = 'disconnected';
  b.handle('vpn_get_status', () => ({ status, ip: status === 'connected' ? '10.8.0.2' : null, rx_bytes: 0, tx_bytes: 0 }))
    .handle('vpn_save_config', () => '/tmp/quenzo-vpn.conf')
    .handle('vpn_start', () => {
      status = 'connected';
      return null;
    });
  await import('../../servers');
  const { partyVoiceJoining } = await import('./joins');
  partyVoiceJoining();
  await vi.waitFor(() => expect(b.calls.map((c) => c.cmd)).toEqual(calls));
});
