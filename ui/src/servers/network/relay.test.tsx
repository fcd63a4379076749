import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TurnRelaySettings } from '../../shell/voice/turnRelay';
import type { TurnConfig, TurnStatus } from './api';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const SETTINGS: TurnRelaySettings = { enabled: true, host: 'localhost', bindHost: 'localhost', port: 3478, username: 'quenzo-abc123', credential: 'k'.repeat(24) };
const running = (port: number): TurnStatus => ({ running: true, bound_addr: `127.0.0.1:${port}`, realm: 'qu3nzo.local', error: null });
const STOPPED: TurnStatus = { running: false, bound_addr: null, realm: null, error: null };

/** Relay commands whose answers the test releases one by one. */
function slowRelay() {
  const log: string[] = [];
  const waiting: (() => void)[] = [];
  const later = <T,>(entry: string, answer: () => T) => {
    log.push(entry);
    return new Promise<T>((ok, fail) => waiting.push(() => {
      try {
        ok(answer());
      } catch (e) {
        fail(e);
      }
    }));
  };
  const api = {
    turnStatus: () => later('status', () => STOPPED),
    turnStop: () => later('stop', () => STOPPED),
    turnStart: (cfg: TurnConfig) => later(`start ${cfg.port}`, () => running(cfg.port)),
  };
  /** Answers every call made so far, and those they lead to. */
  const settle = async () => {
    for (let i = 0; i < 20; i++) {
      await act(async () => {
        waiting.splice(0).forEach((release) => release());
      });
    }
  };
  const releaseOne = async () => act(async () => waiting.shift()?.());
  return { api, log, settle, releaseOne };
}

async function freshSync(api: ReturnType<typeof slowRelay>['api']) {
  const { createRelaySync, useTurnRelayStatusStore } = await import('./relay');
  return { sync: createRelaySync(api), status: () => useTurnRelayStatusStore.getState() };
}

describe('relay sync', () => {
  it('stops then starts with the settings, and the answer becomes the status', async () => {
    const r = slowRelay();
    const { sync, status } = await freshSync(r.api);
    sync.apply(SETTINGS);
    expect(status().syncing).toBe(true);
    await r.settle();
    expect(r.log).toEqual(['stop', 'start 3478']);
    expect(status()).toEqual({ status: running(3478), syncing: false });
  });

  it('restarts once when only the port changes, and not at all for the same settings', async () => {
    const r = slowRelay();
    const { sync, status } = await freshSync(r.api);
    sync.apply(SETTINGS);
    await r.settle();
    sync.apply({ ...SETTINGS });
    sync.apply({ ...SETTINGS, port: 3479 });
    await r.settle();
    expect(r.log).toEqual(['stop', 'start 3478', 'stop', 'start 3479']);
    expect(status().status.bound_addr).toBe('127.0.0.1:3479');
  });

  it('drops the answer of a change that a newer one replaced, and applies only the newest waiting one', async () => {
    const r = slowRelay();
    const { sync, status } = await freshSync(r.api);
    sync.apply(SETTINGS);
    await r.releaseOne(); // the stop of the first change
    sync.apply({ ...SETTINGS, port: 4000 });
    sync.apply({ ...SETTINGS, port: 4001 });
    await r.releaseOne(); // the first start answers: too late to be shown
    expect(status()).toEqual({ status: STOPPED, syncing: true });
    await r.settle();
    // 4000 was replaced before it began: the relay never ran with it.
    expect(r.log).toEqual(['stop', 'start 3478', 'stop', 'start 4001']);
    expect(status()).toEqual({ status: running(4001), syncing: false });
  });

  it.each([
    ['a refused start', { turnStart: () => Promise.reject(new Error('Bind UDP 127.0.0.1:3478 a échoué : Address already in use')) }, SETTINGS,
      { ...STOPPED, error: 'Bind UDP 127.0.0.1:3478 a échoué : Address already in use' }],
    ['a failed stop before a start (ignored)', { turnStop: () => Promise.reject(new Error('close: boom')) }, SETTINGS, running(3478)],
    ['a failed stop when turned off', { turnStop: () => Promise.reject(new Error('close: boom')) }, { ...SETTINGS, enabled: false }, { ...STOPPED, error: 'close: boom' }],
    ['turned off', {}, { ...SETTINGS, enabled: false }, STOPPED],
  ])('%s', async (_name, override, settings, expected) => {
    const r = slowRelay();
    const api = { ...r.api, ...override };
    const { sync, status } = await freshSync(api);
    sync.apply(settings);
    await r.settle();
    await sync.idle();
    expect(status()).toEqual({ status: expected, syncing: false });
  });

  it('turned off, only stops', async () => {
    const r = slowRelay();
    const { sync } = await freshSync(r.api);
    sync.apply({ ...SETTINGS, enabled: false });
    await r.settle();
    // Other settings do not matter while it is off.
    sync.apply({ ...SETTINGS, enabled: false, port: 9999 });
    await r.settle();
    expect(r.log).toEqual(['stop']);
  });
});

describe('relay controls in the shell', () => {
  async function mount() {
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    let relay: TurnStatus = STOPPED;
    const b = installBridgeDouble()
      .handle('turn_server_status', () => relay)
      .handle('turn_server_stop', () => (relay = STOPPED))
      .handle('turn_server_start', (a) => (relay = running((a!.cfg as TurnConfig).port)));
    const { useTurnRelayStore } = await import('../../shell/voice/turnRelay');
    const { useTurnRelayControls, useTurnRelayStatusStore } = await import('./relay');
    const Shell = () => {
      useTurnRelayControls();
      return null;
    };
    render(<Shell />);
    await act(async () => undefined);
    return { b, relay: useTurnRelayStore.getState().actions, status: () => useTurnRelayStatusStore.getState(), names: () => b.calls.map((c) => c.cmd) };
  }

  it('reads the status at start, stops the relay that is off, then follows the switch and the port', async () => {
    const { b, relay, status, names } = await mount();
    expect(names()).toEqual(['turn_server_status', 'turn_server_stop']);
    await act(async () => relay.setEnabled(true));
    await act(async () => undefined);
    expect(b.callsOf('turn_server_start')).toEqual([{ cfg: expect.objectContaining({ host: 'localhost', bindHost: 'localhost', port: 3478 }) }]);
    expect(status().status).toEqual(running(3478));
    b.calls.length = 0;
    await act(async () => relay.setPort(3490));
    await act(async () => undefined);
    expect(names()).toEqual(['turn_server_stop', 'turn_server_start']);
    expect(status().status.bound_addr).toBe('127.0.0.1:3490');
    b.calls.length = 0;
    await act(async () => relay.setEnabled(false));
    await act(async () => undefined);
    expect(names()).toEqual(['turn_server_stop']);
    expect(status()).toEqual({ status: STOPPED, syncing: false });
  });

  it('starts the relay again at the next launch when it was left on', async () => {
    localStorage.setItem('quenzo.turnRelay', JSON.stringify({ state: { ...SETTINGS, port: 3501 }, version: 2 }));
    const { b, status } = await mount();
    await act(async () => undefined);
    expect(b.callsOf('turn_server_start')).toEqual([{ cfg: { host: 'localhost', bindHost: 'localhost', port: 3501, username: 'quenzo-abc123', credential: 'k'.repeat(24) } }]);
    expect(status().status).toEqual(running(3501));
  });
});
