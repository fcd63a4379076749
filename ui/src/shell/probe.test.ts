import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble } from './bridge/double';
import { createProbe, installProbe } from './probe';

beforeEach(() => {
  for (const name of ['warn', 'table', 'info'] as const) vi.spyOn(console, name).mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('command timing probe', () => {
  it('reports mean, p95 and max per command, slowest p95 first', () => {
    const p = createProbe();
    // 20 samples 1..20: p95 is the sample at floor(0.95·20) = 19, i.e. 20.
    for (let ms = 1; ms <= 20; ms++) p.record('a', ms);
    p.record('b', 30);
    expect(p.table()).toEqual([
      { cmd: 'b', appels: 1, moy_ms: 30, p95_ms: 30, max_ms: 30 },
      { cmd: 'a', appels: 20, moy_ms: 11, p95_ms: 20, max_ms: 20 },
    ]);
  });

  it('keeps 200 samples per command but counts every call', () => {
    const p = createProbe();
    for (let i = 0; i < 250; i++) p.record('a', i < 200 ? 1 : 1000);
    expect(p.table()[0]).toMatchObject({ appels: 250, p95_ms: 1, max_ms: 1000 });
  });

  it('lists calls of 400 ms or more, at most 500, slowest first', () => {
    const warn = vi.mocked(console.warn);
    const p = createProbe();
    p.record('fast', 399.4);
    p.record('slow', 400);
    expect(warn).toHaveBeenCalledWith('[perf] slow a pris 400 ms (> 400 ms)');
    for (let i = 0; i < 510; i++) p.record(`c${i}`, 401 + i);
    const slow = p.slow();
    expect(slow).toHaveLength(500);
    expect(slow[0]).toMatchObject({ cmd: 'c509', ms: 910 });
    // The oldest entries went first: the 400 ms call is gone.
    expect(slow.some((s) => s.cmd === 'slow')).toBe(false);
    p.reset();
    expect(p.slow()).toEqual([]);
  });

  it('installs once and times calls through the bridge, failures included', async () => {
    const w = window as unknown as { __qznPerfInstalled?: boolean; __qznPerf?: ReturnType<typeof createProbe> };
    delete w.__qznPerfInstalled;
    installBridgeDouble().handle('greet', () => 'hi').fail('nope', 'Refusé.');
    installProbe();
    const first = w.__qznPerf;
    installProbe();
    expect(w.__qznPerf).toBe(first);
    const { invoke } = await import('./bridge');
    await expect(invoke('greet')).resolves.toBe('hi');
    await expect(invoke('nope')).rejects.toThrow('Refusé.');
    await Promise.resolve();
    expect(w.__qznPerf!.table().map((r) => [r.cmd, r.appels])).toEqual(expect.arrayContaining([['greet', 1], ['nope', 1]]));
  });

  it('passes the client socket\'s state and a new launch key through', async () => {
    const w = window as unknown as { __qznPerfInstalled?: boolean };
    delete w.__qznPerfInstalled;
    const told: string[] = [];
    const keys: string[] = [];
    const { onBridgeState, setTransport, watchLaunchKey } = await import('./bridge');
    setTransport({ invoke: async () => null, listen: () => () => undefined, onState: (h) => { h('down'); return () => undefined; }, useKey: (k) => keys.push(k) });
    installProbe();
    onBridgeState((s) => told.push(s));
    const stop = watchLaunchKey();
    window.history.replaceState(null, '', '/#key=k2');
    window.dispatchEvent(new HashChangeEvent('hashchange'));
    stop();
    setTransport(null);
    expect([told, keys]).toEqual([['down'], ['k2']]);
  });
});
