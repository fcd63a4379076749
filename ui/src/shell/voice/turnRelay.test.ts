import { beforeEach, describe, expect, it, vi } from 'vitest';
import { randomAlphanumeric } from './turnRelay';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const load = async () => (await import('./turnRelay')).useTurnRelayStore;
const USERNAME = /^quenzo-[A-Za-z0-9]{6}$/;
const CREDENTIAL = /^[A-Za-z0-9]{24}$/;

describe('random letters and digits', () => {
  it('draws again the bytes that would favour the first characters', () => {
    // 248 is the first byte past the last whole run of 62: it is skipped.
    const bytes = [255, 248, 0, 61, 62, 247, 1];
    const fill = (b: Uint8Array) => b.forEach((_, i) => (b[i] = bytes.shift() ?? 2));
    expect(randomAlphanumeric(5, fill)).toBe('A9A9B');
  });

  it('gives every character the same chance over all byte values', () => {
    let next = 0;
    const fill = (b: Uint8Array) => b.forEach((_, i) => (b[i] = next++ % 256));
    const counts = new Map<string, number>();
    for (const c of randomAlphanumeric(248, fill)) counts.set(c, (counts.get(c) ?? 0) + 1);
    expect(counts.size).toBe(62);
    expect(new Set(counts.values())).toEqual(new Set([4]));
  });

  it('draws from the secure source', () => {
    const spy = vi.spyOn(crypto, 'getRandomValues');
    expect(randomAlphanumeric(24)).toMatch(CREDENTIAL);
    expect(spy).toHaveBeenCalled();
    spy.mockRestore();
  });
});

describe('relay settings store', () => {
  it('starts off, on localhost:3478, with a random user name and credential, stored as version 2', async () => {
    const store = await load();
    const s = store.getState();
    expect(s).toMatchObject({ enabled: false, host: 'localhost', bindHost: 'localhost', port: 3478 });
    expect(s.username).toMatch(USERNAME);
    expect(s.credential).toMatch(CREDENTIAL);
    s.actions.setEnabled(true);
    const stored = JSON.parse(localStorage.getItem('quenzo.turnRelay')!);
    expect(stored.version).toBe(2);
    expect(Object.keys(stored.state).sort()).toEqual(['bindHost', 'credential', 'enabled', 'host', 'port', 'username']);
    expect(stored.state).toMatchObject({ enabled: true, username: s.username, credential: s.credential });
  });

  it('draws other credentials on each fresh install', async () => {
    const first = (await load()).getState();
    localStorage.clear();
    vi.resetModules();
    const second = (await load()).getState();
    expect(second.username).not.toBe(first.username);
    expect(second.credential).not.toBe(first.credential);
  });

  it.each([
    ['v1 with a listening address keeps it', 1, { host: '10.8.0.1', bindHost: '0.0.0.0' }, '0.0.0.0'],
    ['v1 without one listens where it was announced', 1, { host: '10.8.0.1' }, '10.8.0.1'],
    ['v1 with a blank one listens where it was announced', 1, { host: '10.8.0.1', bindHost: '  ' }, '10.8.0.1'],
    ['v1 with neither listens on localhost', 1, { host: '' }, 'localhost'],
    ['v1 with nothing at all listens on localhost', 1, {}, 'localhost'],
    ['v2 is kept as stored', 2, { host: '10.8.0.1', bindHost: '192.168.1.5' }, '192.168.1.5'],
  ])('migration: %s', async (_name, version, state, bindHost) => {
    localStorage.setItem('quenzo.turnRelay', JSON.stringify({ state: { enabled: true, port: 4000, username: 'quenzo-old123', credential: 'c'.repeat(24), ...state }, version }));
    const s = (await load()).getState();
    expect(s.bindHost).toBe(bindHost);
    // The rest of the old settings stays as it was.
    expect(s).toMatchObject({ enabled: true, port: 4000, username: 'quenzo-old123', credential: 'c'.repeat(24) });
  });

  it.each([
    [4000, 4000],
    [4000.9, 4000],
    [1, 1],
    [65535, 65535],
    [65535.7, 65535],
    [0, 5000],
    [0.5, 5000],
    [70000, 5000],
    [65536, 5000],
    [-3, 5000],
    [Number.NaN, 5000],
    [Number.POSITIVE_INFINITY, 5000],
  ])('port %d gives %d (from 5000)', async (value, expected) => {
    const store = await load();
    store.getState().actions.setPort(5000);
    store.getState().actions.setPort(value);
    expect(store.getState().port).toBe(expected);
  });

  it.each([
    ['', 'localhost'],
    ['   ', 'localhost'],
    [' 10.8.0.1 ', '10.8.0.1'],
    ['0.0.0.0', '0.0.0.0'],
  ])('host %j becomes %j, for the announced and the listening address', async (input, expected) => {
    const store = await load();
    store.getState().actions.setHost('192.168.1.9');
    store.getState().actions.setBindHost('192.168.1.9');
    store.getState().actions.setHost(input);
    store.getState().actions.setBindHost(input);
    expect([store.getState().host, store.getState().bindHost]).toEqual([expected, expected]);
  });

  it('trims typed credentials and draws new ones of the same forms', async () => {
    const store = await load();
    store.getState().actions.setCredentials('  alice ', ' s3cret\t');
    expect([store.getState().username, store.getState().credential]).toEqual(['alice', 's3cret']);
    store.getState().actions.regenerateCredentials();
    const { username, credential } = store.getState();
    expect(username).toMatch(USERNAME);
    expect(credential).toMatch(CREDENTIAL);
  });
});
