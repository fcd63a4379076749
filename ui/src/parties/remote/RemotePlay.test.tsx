import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ShareDevice as ShareDeviceRecord } from '../../generated/servers.records';
import { deviceRow as row } from './testing';
import { groupParty } from '../testing';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

type Args = Record<string, unknown> | undefined;
const deviceRow = (o: Partial<ShareDeviceRecord>) => row({ status: 'allowed', player_slot: 1, ...o });

/** The voice engine's input side, as a stand-in: what was sent, and a way to deliver a message. */
function fakeLink() {
  const sent: { to: string; message: unknown }[] = [];
  const listeners = new Set<(from: string, m: unknown) => void>();
  return {
    sent,
    deliver: (from: string, m: unknown) => listeners.forEach((l) => l(from, m)),
    link: {
      sendInputToPeer: (to: string, message: unknown) => void sent.push({ to, message }),
      onInputMessage: (l: (from: string, m: unknown) => void) => {
        listeners.add(l);
        return () => void listeners.delete(l);
      },
    },
  };
}

async function mount(me: string, handlers: Record<string, (a: Args) => unknown>) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  for (const [cmd, fn] of Object.entries(handlers)) b.handle(cmd, fn);
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: me, displayName: 'moi', nickname: 'Moi' }, status: 'connected', hydrated: true });
  const { partyFromRow } = await import('../logic');
  const { RemotePlayProvider, RemotePlayLink } = await import('./RemotePlay');
  const { RemoteCapture } = await import('./RemoteCapture');
  const { useInjectionStatsStore } = await import('./host');
  const party = partyFromRow(groupParty({ id: 3, title: 'Partage', party_type: 'share', status: 'open', visibility: 'group', public_code: 'AB12CD34', host_user_id: 5 }));
  const f = fakeLink();
  const tree = (peerStates?: Record<string, RTCPeerConnectionState>) => (
    <RemotePlayProvider party={party}>
      <RemotePlayLink link={{ ...f.link, peerStates }} active />
      <div style={{ position: 'relative' }}><RemoteCapture /></div>
    </RemotePlayProvider>
  );
  const view = render(tree());
  /** The voice connection's peers as the engine reports them. */
  const peers = (states: Record<string, RTCPeerConnectionState>) => view.rerender(tree(states));
  return { b, f, view, peers, stats: useInjectionStatsStore };
}

/** Headless stand-in for the browser granting (or ending) the pointer lock. */
function lockPointer(el: Element | null) {
  Object.defineProperty(document, 'pointerLockElement', { configurable: true, get: () => el });
  document.exitPointerLock = () => lockPointer(null);
  act(() => void document.dispatchEvent(new Event('pointerlockchange')));
}

describe('guest side', () => {
  it('announces the system keyboard and mouse, tries again after a refusal, and never twice once done', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let refuse = true;
    const { b } = await mount('7', {
      party_share_device_announce: () => {
        if (refuse) throw new Error("Tu n'es pas membre de cette partie.");
        return deviceRow({});
      },
      party_share_my_devices: () => [],
    });
    await waitFor(() => expect(b.callsOf('party_share_device_announce')).toHaveLength(2));
    refuse = false;
    await act(async () => void (await vi.advanceTimersByTimeAsync(4000)));
    await act(async () => void (await vi.advanceTimersByTimeAsync(4000)));
    expect(b.callsOf('party_share_device_announce')).toEqual([
      { token: 'tok', partyId: 3, deviceKind: 'keyboard', deviceLocalId: 'system', deviceLabel: 'Clavier système' },
      { token: 'tok', partyId: 3, deviceKind: 'mouse', deviceLocalId: 'system', deviceLabel: 'Souris système' },
      { token: 'tok', partyId: 3, deviceKind: 'keyboard', deviceLocalId: 'system', deviceLabel: 'Clavier système' },
      { token: 'tok', partyId: 3, deviceKind: 'mouse', deviceLocalId: 'system', deviceLabel: 'Souris système' },
    ]);
    expect(b.callsOf('party_share_my_devices').length).toBeGreaterThanOrEqual(3);
    expect(screen.getByTestId('remote-capture').dataset.state).toBe('not-allowed');
    expect(screen.getByText("Demande au host d'autoriser ton clavier/souris pour interagir.")).toBeTruthy();
  });

  it('captures over the host tile: keys and buttons go at once, F11 stays, Escape releases what is held', async () => {
    const { f } = await mount('7', {
      party_share_device_announce: () => deviceRow({}),
      party_share_my_devices: () => [deviceRow({ id: 1 }), deviceRow({ id: 2, device_kind: 'mouse', player_slot: 2 })],
    });
    const tile = await screen.findByRole('button', { name: 'Clique pour capturer ton clavier/souris' });
    const asked = vi.fn();
    (tile as HTMLElement & { requestPointerLock: () => void }).requestPointerLock = asked;
    fireEvent.click(tile);
    expect(asked).toHaveBeenCalled();
    lockPointer(tile);
    await screen.findByText('Inputs capturés');
    expect(screen.getByTestId('remote-capture-active').textContent).toBe('Inputs capturés Clavier P1 · Souris P2 · Esc pour quitter');

    const a = fireEvent.keyDown(document, { code: 'KeyA', key: 'a' });
    const f11 = fireEvent.keyDown(document, { code: 'F11', key: 'F11' });
    fireEvent.keyDown(document, { code: 'KeyA', key: 'a', repeat: true });
    fireEvent.mouseDown(document, { button: 0 });
    expect([a, f11]).toEqual([false, true]);
    expect(f.sent).toEqual([
      { to: '5', message: { kind: 'kb', slot: 1, code: 'KeyA', down: true } },
      { to: '5', message: { kind: 'ms', slot: 2, dx: 0, dy: 0, btn: 1, wheel: null } },
    ]);
    fireEvent.keyDown(document, { code: 'Escape', key: 'Escape' });
    await screen.findByText('Clique pour capturer ton clavier/souris');
    expect(f.sent.slice(2)).toEqual([
      { to: '5', message: { kind: 'kb', slot: 1, code: 'KeyA', down: false } },
      { to: '5', message: { kind: 'ms', slot: 2, dx: 0, dy: 0, btn: 0, wheel: null } },
    ]);
    // Released, nothing more goes.
    fireEvent.keyDown(document, { code: 'KeyB', key: 'b' });
    expect(f.sent).toHaveLength(4);
  });

  it('losing the pointer lock releases too', async () => {
    const { f } = await mount('7', { party_share_device_announce: () => deviceRow({}), party_share_my_devices: () => [deviceRow({ id: 1 })] });
    const tile = await screen.findByRole('button', { name: 'Clique pour capturer ton clavier/souris' });
    lockPointer(tile);
    await screen.findByText('Inputs capturés');
    fireEvent.keyDown(document, { code: 'ShiftLeft' });
    lockPointer(null);
    await screen.findByText('Clique pour capturer ton clavier/souris');
    expect(f.sent.map((s) => s.message)).toEqual([{ kind: 'kb', slot: 1, code: 'ShiftLeft', down: true }, { kind: 'kb', slot: 1, code: 'ShiftLeft', down: false }]);
  });

  it('announces a browser gamepad and sends it once allowed with a slot', async () => {
    const pad = { id: '  Manette test (STANDARD GAMEPAD)  ', index: 0, connected: true, mapping: 'standard', axes: [0.5, -0.5, 0, 0], buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: i === 0, value: i === 0 ? 1 : 0 })) };
    vi.stubGlobal('navigator', Object.assign(Object.create(navigator), { getGamepads: () => [pad, null] }));
    let allowed = false;
    const { b, f } = await mount('7', {
      party_share_device_announce: (a) => deviceRow({ device_kind: String(a?.deviceKind), device_local_id: String(a?.deviceLocalId) }),
      party_share_my_devices: () => (allowed ? [deviceRow({ id: 9, device_kind: 'gamepad', device_local_id: 'Manette test (STANDARD GAMEPAD)', player_slot: 2 })] : []),
    });
    await waitFor(() => expect(b.callsOf('party_share_device_announce').map((a) => a?.deviceKind)).toContain('gamepad'));
    expect(b.callsOf('party_share_device_announce').find((a) => a?.deviceKind === 'gamepad')).toMatchObject({ deviceLocalId: 'Manette test (STANDARD GAMEPAD)', deviceLabel: 'Manette test (STANDARD GAMEPAD)' });
    await new Promise((r) => setTimeout(r, 100));
    expect(f.sent).toEqual([]);
    allowed = true;
    await waitFor(() => expect(f.sent.length).toBeGreaterThan(0), { timeout: 6000 });
    expect(f.sent[0]).toEqual({ to: '5', message: { kind: 'gp', slot: 2, devId: pad.id, btn: 1, axes: [64, -64, 0, 0, 0, 0, 0, 0] } });
    // Unchanged, it is not sent again.
    await new Promise((r) => setTimeout(r, 100));
    expect(f.sent).toHaveLength(1);
  });
});

describe('host side', () => {
  it('injects what an allowed guest sends, publishes the statistics and lets go of everything on leaving', async () => {
    const { b, f, view, stats } = await mount('5', {
      party_share_devices_list: () => [deviceRow({ id: 1 }), deviceRow({ id: 4, user_id: 9, status: 'pending', player_slot: 3 })],
      party_share_inject: (a: Args) => ((a?.payload as { code?: string })?.code === 'KeyZ' ? Promise.reject(new Error('inject key: refusé')) : null),
      party_share_inject_clear_cache: () => null,
    });
    expect(stats.getState().okCount).toBe(0);
    await waitFor(() => expect(b.callsOf('party_share_devices_list')).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));
    f.deliver('7', { kind: 'kb', slot: 1, code: 'KeyQ', down: true });
    f.deliver('7', { kind: 'kb', slot: 1, code: 'KeyZ', down: true });
    f.deliver('9', { kind: 'kb', slot: 3, code: 'KeyQ', down: true });
    expect(b.callsOf('party_share_inject')).toEqual([
      { token: 'tok', partyId: 3, payload: { kind: 'kb', slot: 1, code: 'KeyQ', down: true } },
      { token: 'tok', partyId: 3, payload: { kind: 'kb', slot: 1, code: 'KeyZ', down: true } },
    ]);
    await waitFor(() => expect(stats.getState()).toMatchObject({ okCount: 1, errCount: 1, droppedCount: 1, lastError: 'inject key: refusé' }));
    expect(stats.getState().slots[0]).toMatchObject({ slot: 1, keysDown: ['KeyQ', 'KeyZ'], lastFrom: '7', eventCount: 2 });
    // The host has no capture of his own.
    expect(screen.queryByTestId('remote-capture')).toBeNull();
    view.unmount();
    expect(b.callsOf('party_share_inject_clear_cache')).toEqual([{ partyId: 3 }]);
  });

  it("lets go of a guest's held keys when his connection goes away", async () => {
    const { b, f, peers } = await mount('5', {
      party_share_devices_list: () => [deviceRow({ id: 1 })],
      party_share_inject: () => null,
      party_share_inject_clear_cache: () => null,
    });
    await waitFor(() => expect(b.callsOf('party_share_devices_list')).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));
    peers({ 7: 'connected', 9: 'connected' });
    f.deliver('7', { kind: 'kb', slot: 1, code: 'KeyW', down: true });
    peers({ 7: 'connected' });
    expect(b.callsOf('party_share_inject')).toHaveLength(1);
    peers({ 7: 'failed' });
    await waitFor(() => expect(b.callsOf('party_share_inject').at(-1)).toEqual({ token: 'tok', partyId: 3, payload: { kind: 'kb', slot: 1, code: 'KeyW', down: false } }));
    expect(b.callsOf('party_share_inject')).toHaveLength(2);
  });
});
