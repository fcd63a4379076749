import { describe, expect, it } from 'vitest';
import { CommandFailure } from '../../shell/bridge';
import { HostInjector, type InjectionStats } from './host';
import { deviceFromRow, type InputMessage, type ShareDevice } from './logic';
import type { ShareDevice as ShareDeviceRecord } from '../../generated/servers.records';
import { deviceRow } from './testing';

const device = (o: Partial<ShareDeviceRecord>) => deviceFromRow(deviceRow({ status: 'allowed', player_slot: 1, ...o })) as ShareDevice;

function setUp(answer: (p: InputMessage) => Promise<unknown> = () => Promise.resolve(null)) {
  let now = 0;
  const injected: InputMessage[] = [];
  const published: InjectionStats[] = [];
  const inj = new HostInjector({ inject: (p) => { injected.push(p); return answer(p); }, publish: (s) => published.push(s), now: () => now });
  inj.setDevices([
    device({ id: 1, device_kind: 'keyboard', player_slot: 1 }),
    device({ id: 2, device_kind: 'mouse', player_slot: 1 }),
    device({ id: 3, device_kind: 'gamepad', device_local_id: 'pad', player_slot: 2 }),
    device({ id: 4, user_id: 8, device_kind: 'gamepad', device_local_id: 'pad', player_slot: 2, merged_with: 7 }),
  ]);
  return { inj, injected, published, at: (t: number) => (now = t) };
}
const settle = () => new Promise((r) => setTimeout(r, 0));

describe('host injection', () => {
  it('injects allowed messages at once, each as a clean payload, and drops the others', () => {
    const { inj, injected } = setUp();
    expect(inj.receive('7', { kind: 'kb', slot: 1, code: 'KeyA', down: true, extra: 'x' })).toBe(true);
    expect(inj.receive('7', { kind: 'kb', slot: 2, code: 'KeyA', down: true })).toBe(false);
    expect(inj.receive('8', { kind: 'kb', slot: 1, code: 'KeyA', down: true })).toBe(false);
    expect(inj.receive('8', { kind: 'gp', slot: 2, devId: 'pad', btn: 1, axes: [0.5] })).toBe(true);
    expect(inj.receive('7', 'not a message')).toBe(false);
    expect(injected).toEqual([
      { kind: 'kb', slot: 1, code: 'KeyA', down: true },
      { kind: 'gp', slot: 2, devId: 'pad', btn: 1, axes: [0, 0, 0, 0, 0, 0, 0, 0] },
    ]);
    expect(inj.snapshot().droppedCount).toBe(3);
  });

  it('does not wait for one injection before passing the next', () => {
    const pending: (() => void)[] = [];
    const { inj, injected } = setUp(() => new Promise((r) => pending.push(() => r(null))));
    for (let i = 0; i < 5; i++) inj.receive('7', { kind: 'ms', slot: 1, dx: 1, dy: 0, btn: 0, wheel: null });
    expect(injected).toHaveLength(5);
    expect(pending).toHaveLength(5);
  });

  it('counts successes and failures and keeps the last error', async () => {
    const { inj } = setUp((p) => (p.kind === 'gp' ? Promise.reject(new CommandFailure('ViGEmBus indisponible : ViGEm connect: BusNotFound')) : Promise.resolve(null)));
    inj.receive('7', { kind: 'kb', slot: 1, code: 'KeyA', down: true });
    inj.receive('7', { kind: 'kb', slot: 1, code: 'KeyA', down: false });
    inj.receive('7', { kind: 'gp', slot: 2, devId: 'pad', btn: 1, axes: [] });
    await settle();
    const s = inj.snapshot();
    expect([s.okCount, s.errCount, s.lastError, s.droppedCount]).toEqual([2, 1, 'ViGEmBus indisponible : ViGEm connect: BusNotFound', 0]);
    expect(s.lastAt).not.toBeNull();
  });

  it('publishes every beat when something arrived, resets silent slots and zeroes movement after each publication', async () => {
    const { inj, published, at } = setUp();
    inj.tick();
    expect(published).toHaveLength(0);
    at(10);
    inj.receive('7', { kind: 'ms', slot: 1, dx: 4, dy: 2, btn: 1, wheel: null });
    inj.receive('7', { kind: 'ms', slot: 1, dx: 1, dy: 1, btn: 1, wheel: null });
    inj.receive('7', { kind: 'gp', slot: 2, devId: 'pad', btn: 3, axes: [] });
    inj.receive('8', { kind: 'gp', slot: 2, devId: 'pad', btn: 4, axes: [] });
    at(100);
    inj.tick();
    expect(published.at(-1)!.slots.map((s) => [s.slot, s.buttons, s.mouseBtn, s.mouseDx, s.mouseDy, s.eventCount, s.lastFrom])).toEqual([
      [1, 0, 1, 5, 3, 2, '7'],
      [2, 7, 0, 0, 0, 2, '8'],
    ]);
    // The injections settled after the beat: the next one publishes their counts.
    await settle();
    at(150);
    inj.tick();
    expect(published.at(-1)!.okCount).toBe(4);
    expect(published.at(-1)!.slots[0].mouseDx).toBe(0);
    const count = published.length;
    at(180);
    inj.tick();
    expect(published).toHaveLength(count);
    // More than 200 ms of silence shows the slots released.
    at(211);
    inj.tick();
    expect(published.at(-1)!.slots.map((s) => [s.buttons, s.mouseBtn, s.eventCount])).toEqual([[0, 0, 2], [0, 0, 2]]);
  });

  it('follows the devices it is given, letting go of what a blocked or moved device held', () => {
    const { inj, injected } = setUp();
    inj.receive('7', { kind: 'kb', slot: 1, code: 'KeyA', down: true });
    inj.receive('7', { kind: 'kb', slot: 1, code: 'KeyB', down: true });
    inj.receive('7', { kind: 'kb', slot: 1, code: 'KeyB', down: false });
    inj.receive('7', { kind: 'ms', slot: 1, dx: 0, dy: 0, btn: 4, wheel: null });
    injected.length = 0;
    // The mouse moves to slot 3: its held button goes; the keyboard stays and keeps KeyA.
    inj.setDevices([device({ id: 1, device_kind: 'keyboard', player_slot: 1 }), device({ id: 2, device_kind: 'mouse', player_slot: 3 })]);
    expect(injected).toEqual([{ kind: 'ms', slot: 1, dx: 0, dy: 0, btn: 0, wheel: null }]);
    inj.setDevices([device({ id: 1, device_kind: 'keyboard', status: 'blocked', player_slot: 1 })]);
    expect(injected.slice(1)).toEqual([{ kind: 'kb', slot: 1, code: 'KeyA', down: false }]);
    expect(inj.receive('7', { kind: 'kb', slot: 1, code: 'KeyA', down: false })).toBe(false);
    inj.setDevices([]);
    expect(injected).toHaveLength(2);
  });

  it('lets go of what a guest held once his connection is gone, and of everything when the voice connection ends', () => {
    const { inj, injected } = setUp();
    inj.receive('7', { kind: 'kb', slot: 1, code: 'KeyW', down: true });
    inj.receive('7', { kind: 'ms', slot: 1, dx: 0, dy: 0, btn: 1, wheel: null });
    inj.receive('8', { kind: 'gp', slot: 2, devId: 'pad', btn: 1, axes: [] });
    injected.length = 0;
    inj.releaseAbsent(new Set(['7', '8']));
    expect(injected).toEqual([]);
    inj.releaseAbsent(new Set(['8']));
    expect(injected).toEqual([{ kind: 'kb', slot: 1, code: 'KeyW', down: false }, { kind: 'ms', slot: 1, dx: 0, dy: 0, btn: 0, wheel: null }]);
    inj.receive('7', { kind: 'kb', slot: 1, code: 'KeyE', down: true });
    inj.releaseAbsent(null);
    expect(injected.at(-1)).toEqual({ kind: 'kb', slot: 1, code: 'KeyE', down: false });
    inj.releaseAbsent(null);
    expect(injected).toHaveLength(4);
  });
});
