import { beforeEach, describe, expect, it } from 'vitest';
import { RUSTPLUS_STORE_KEY, useRustPlusStore, validPort } from './store';

const stored = () => JSON.parse(localStorage.getItem(RUSTPLUS_STORE_KEY) ?? '{}') as { state?: Record<string, unknown> };

beforeEach(() => {
  localStorage.clear();
  useRustPlusStore.setState({ servers: [], camerasByServer: {} });
});

describe('Rust+ server store', () => {
  it('adds servers with ids of their own and keeps them on this device', () => {
    const a = useRustPlusStore.getState().addServer({ name: 'Main', host: '10.0.0.2', port: 28082, steamId: '7656' });
    const b = useRustPlusStore.getState().addServer({ name: 'Test', host: '10.0.0.3', port: 28083, steamId: '7657' });
    expect(a.id).not.toBe(b.id);
    expect(useRustPlusStore.getState().servers.map((s) => s.name)).toEqual(['Main', 'Test']);
    expect((stored().state?.servers as unknown[]).length).toBe(2);
  });

  it('never keeps a player token, even one handed over with the server', () => {
    const withToken = { name: 'Main', host: 'h', port: 1, steamId: '1', playerToken: '123456' } as never;
    const s = useRustPlusStore.getState().addServer(withToken);
    useRustPlusStore.getState().updateServer(s.id, { playerToken: '987654321' } as never);
    expect(localStorage.getItem(RUSTPLUS_STORE_KEY)).not.toContain('123456');
    expect(localStorage.getItem(RUSTPLUS_STORE_KEY)).not.toContain('987654321');
    expect(Object.keys(useRustPlusStore.getState().servers[0]).sort()).toEqual(['host', 'id', 'name', 'port', 'steamId']);
  });

  it('removing a server drops its cameras, from memory and storage', () => {
    const { addServer, setCameras } = useRustPlusStore.getState();
    const a = addServer({ name: 'A', host: 'h', port: 1, steamId: '1' });
    const b = addServer({ name: 'B', host: 'h', port: 2, steamId: '2' });
    setCameras(a.id, ['CAM-A']);
    setCameras(b.id, ['CAM-B']);
    useRustPlusStore.getState().removeServer(a.id);
    expect(useRustPlusStore.getState().servers.map((s) => s.id)).toEqual([b.id]);
    expect(useRustPlusStore.getState().camerasByServer).toEqual({ [b.id]: ['CAM-B'] });
    expect(stored().state?.camerasByServer).toEqual({ [b.id]: ['CAM-B'] });
    expect(localStorage.getItem(RUSTPLUS_STORE_KEY)).not.toContain('CAM-A');
  });

  it('updates only the server named', () => {
    const { addServer, updateServer } = useRustPlusStore.getState();
    const a = addServer({ name: 'A', host: 'h', port: 1, steamId: '1' });
    const b = addServer({ name: 'B', host: 'h', port: 2, steamId: '2' });
    updateServer(b.id, { host: 'other', port: 28082 });
    const [sa, sb] = useRustPlusStore.getState().servers;
    expect(sa).toEqual(a);
    expect(sb).toEqual({ ...b, host: 'other', port: 28082 });
  });

  it.each([
    [28082, true], [1, true], [65535, true], [0, false], [65536, false], [1.5, false], [Number.NaN, false],
  ])('port %s accepted: %s', (port, ok) => expect(validPort(port)).toBe(ok));
});
