import { describe, expect, it } from 'vitest';
import {
  bannerAddress,
  canSaveDraft,
  draftProblems,
  emptyDraft,
  formatBytes,
  gamePortOf,
  isClientCidr,
  isEndpoint,
  isKeepalive,
  MAX_PRESETS,
  peerRecordOf,
  presetFromDraft,
  presetId,
  restoredPresets,
  tunnelIpOf,
  type PresetDraft,
  type VpnPreset,
} from './logic';

const good: PresetDraft = { label: 'Squad', endpoint: 'vpn.example.org:51820', serverPublicKey: 'k'.repeat(43) + '=', clientIp: '10.8.0.2/32', allowedIps: '10.8.0.0/24', dns: '', keepalive: '25' };
const preset = (over: Partial<VpnPreset> = {}): VpnPreset => ({
  id: 'vpnpeer-1-aaaaa', label: 'Squad', serverPublicKey: 'SRV=', endpoint: '192.0.2.1:51820', clientIp: '10.8.0.2/32', allowedIps: '10.8.0.0/24', dns: null, keepalive: 25, createdAt: 1, ...over,
});

describe('peer preset rules', () => {
  it.each([
    ['vpn.example.org:51820', true],
    ['192.0.2.1:51820', true],
    ['  192.0.2.1:51820  ', true],
    ['[2001:db8::1]:51820', true],
    ['192.0.2.1', false],
    ['192.0.2.1:', false],
    ['192.0.2.1:port', false],
    ['vpn example.org:51820', false],
    [':51820', false],
    ['', false],
  ])('endpoint %j → %s', (v, ok) => expect(isEndpoint(v)).toBe(ok));

  it.each([
    ['10.8.0.2/32', true],
    ['1.2.3.4/8', true],
    [' 10.8.0.2/32 ', true],
    ['10.8.0.2', false],
    ['10.8.0.2/', false],
    ['10.8.0.2/128', false],
    ['10.8.0/24', false],
    ['1000.8.0.2/32', false],
    ['10.8.0.2/32,10.9.0.2/32', false],
  ])('client IP %j → %s', (v, ok) => expect(isClientCidr(v)).toBe(ok));

  it.each([
    ['25', true],
    ['', true],
    ['0', true],
    ['65535', true],
    ['65536', false],
    ['2.5', false],
    ['-1', false],
    ['25s', false],
  ])('keepalive %j → %s', (v, ok) => expect(isKeepalive(v)).toBe(ok));

  it('starts from 0.0.0.0/0 and 25 s, and needs the required fields', () => {
    expect(emptyDraft()).toMatchObject({ allowedIps: '0.0.0.0/0', keepalive: '25', dns: '' });
    expect(draftProblems(emptyDraft())).toEqual(['label', 'endpoint', 'serverPublicKey', 'clientIp']);
    expect(draftProblems(good)).toEqual([]);
  });

  it.each<[string, Partial<PresetDraft>]>([
    ['a blank label', { label: '   ' }],
    ['an endpoint without port', { endpoint: '192.0.2.1' }],
    ['a client IP without prefix length', { clientIp: '10.8.0.2' }],
    ['no server key', { serverPublicKey: ' ' }],
    ['no allowed IPs', { allowedIps: '' }],
    ['a keepalive past 16 bits', { keepalive: '70000' }],
  ])('keeps the save disabled with %s', (_name, over) => {
    expect(canSaveDraft({ ...good, ...over }, 0)).toBe(false);
  });

  it('refuses a 21st preset however good the draft', () => {
    expect(canSaveDraft(good, MAX_PRESETS - 1)).toBe(true);
    expect(canSaveDraft(good, MAX_PRESETS)).toBe(false);
  });

  it('trims what it saves, drops an empty DNS and reads the keepalive as a whole number', () => {
    expect(presetFromDraft({ ...good, label: ' Squad ', endpoint: ' 192.0.2.1:51820 ', dns: '  ', keepalive: '' })).toMatchObject({ label: 'Squad', endpoint: '192.0.2.1:51820', dns: null, keepalive: null });
    expect(presetFromDraft({ ...good, dns: ' 1.1.1.1 ', keepalive: '007' })).toMatchObject({ dns: '1.1.1.1', keepalive: 7 });
  });

  it('names presets "vpnpeer-{base36 time}-{5 base36}"', () => {
    expect(presetId(36 ** 4)).toMatch(/^vpnpeer-10000-[0-9a-z]{5}$/);
    expect(presetId()).not.toBe(presetId());
  });
});

describe('peer record', () => {
  it.each<[string, Partial<VpnPreset>, Record<string, unknown>]>([
    ['no DNS, keepalive 25', {}, { keepalive: 25 }],
    ['a DNS sent trimmed', { dns: '  1.1.1.1  ' }, { dns: '1.1.1.1', keepalive: 25 }],
    ['a blank DNS left out', { dns: '   ' }, { keepalive: 25 }],
    ['no keepalive left out', { keepalive: null }, {}],
    ['keepalive 0 kept', { keepalive: 0 }, { keepalive: 0 }],
  ])('%s', (_name, over, extra) => {
    expect(peerRecordOf(preset(over))).toEqual({ server_public_key: 'SRV=', endpoint: '192.0.2.1:51820', client_ip: '10.8.0.2/32', allowed_ips: '10.8.0.0/24', ...extra });
  });
});

describe('presets from storage', () => {
  it('keeps the last 20 of 25 and an active id only when it survives', () => {
    const stored = Array.from({ length: 25 }, (_, i) => preset({ id: `p${i}`, label: `P${i}` }));
    const kept = restoredPresets(stored, 'p24');
    expect(kept.presets.map((p) => p.id)).toEqual(stored.slice(5).map((p) => p.id));
    expect(kept.activePresetId).toBe('p24');
    expect(restoredPresets(stored, 'p2').activePresetId).toBeNull();
  });

  it('drops entries that lack what a tunnel needs and reads the rest', () => {
    const kept = restoredPresets([preset({ id: 'ok', keepalive: 2.5, dns: 7 as unknown as string }), { id: 'x', label: 'no endpoint' }, null, 'junk'], 'x');
    expect(kept.presets).toEqual([preset({ id: 'ok', keepalive: null, dns: null })]);
    expect(kept.activePresetId).toBeNull();
    expect(restoredPresets('not a list', null)).toEqual({ presets: [], activePresetId: null });
  });
});

describe('byte counts', () => {
  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [Number.NaN, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10 * 1024 - 1, '10 KB'],
    [10 * 1024, '10 KB'],
    [123 * 1024, '123 KB'],
    [5.25 * 1024 ** 2, '5.3 MB'],
    [3 * 1024 ** 3, '3.0 GB'],
    [42 * 1024 ** 4, '42 TB'],
    [2048 * 1024 ** 4, '2048 TB'],
  ])('%d bytes → %s', (n, text) => expect(formatBytes(n)).toBe(text));
});

describe('local-server address', () => {
  it('takes the first interface that has an address', () => {
    expect(tunnelIpOf([{ ip: '' }, { ip: '10.8.0.2' }, { ip: '10.9.0.2' }])).toBe('10.8.0.2');
    expect(tunnelIpOf([{ ip: ' ' }])).toBeNull();
    expect(tunnelIpOf([])).toBeNull();
  });

  it.each<[string, Record<string, string> | null, string | null, string | null, number | null]>([
    ['the install port first', { port: '25570', server_port: '25580' }, 'minecraft', '10.0.0.1:1', 25570],
    ['else the install server port', { server_port: '28016' }, 'rust', null, 28016],
    ['a broken install port passed over', { port: 'abc', server_port: '70000' }, 'cs2', null, 27015],
    ['else the catalogue port of the game', null, 'minecraft', '10.0.0.1:1', 25565],
    ['a Counter-Strike name is cs2', {}, 'counter-strike-2', null, 27015],
    ['else the port of the connection address', null, 'chess', '10.8.0.2:7777', 7777],
    ['a connection address without port gives none', null, null, '10.8.0.2', null],
    ['nothing known', null, null, null, null],
  ])('game port: %s', (_name, vars, game, info, port) => expect(gamePortOf(vars, game, info)).toBe(port));

  it.each<[string, Parameters<typeof bannerAddress>[0], string | null]>([
    ['the host: tunnel IP and game port', { tunnelIp: '10.8.0.2', isHost: true, installVars: null, gameSlug: 'minecraft', connectionInfo: '1.2.3.4:9' }, '10.8.0.2:25565'],
    ['the host with a recorded install', { tunnelIp: '10.8.0.2', isHost: true, installVars: { port: '25599' }, gameSlug: 'minecraft', connectionInfo: null }, '10.8.0.2:25599'],
    ['the host, no port known: the IP alone', { tunnelIp: '10.8.0.2', isHost: true, gameSlug: null, connectionInfo: null }, '10.8.0.2'],
    ['a member: the address the host recorded', { tunnelIp: '10.8.0.7', isHost: false, gameSlug: 'minecraft', connectionInfo: ' 10.8.0.2:25565 ' }, '10.8.0.2:25565'],
    ['a member, none recorded', { tunnelIp: '10.8.0.7', isHost: false, gameSlug: 'minecraft', connectionInfo: null }, ''],
    ['no tunnel', { tunnelIp: null, isHost: true, gameSlug: 'minecraft', connectionInfo: '10.8.0.2:25565' }, null],
  ])('banner: %s', (_name, input, address) => expect(bannerAddress(input)).toBe(address));
});
