import { describe, expect, it } from 'vitest';
import {
  auditFromRows, axisValue, buttonBits, byOwner, deviceFromRow, devicesFromRows, driverInstallFromRow, emptySlot, gamepadIdentity, gamepadMessage, hex4,
  keysText, mayInject, mergeSlot, mergeTargets, mySlot, readInputMessage, resetSilent, slotGrants, type InputMessage, type ShareDevice,
} from './logic';
import type { ShareDevice as ShareDeviceRecord } from '../../generated/servers.records';
import { deviceRow } from './testing';

const row = deviceRow;
const device = (o: Partial<ShareDeviceRecord>) => deviceFromRow(row(o)) as ShareDevice;

describe('gamepad messages', () => {
  it.each([
    [1.3, 127], [1, 127], [0.5, 64], [-0.5, -64], [-1, -127], [-7, -127], [0.001, 0], [-0.001, 0], [0, 0], [NaN, 0], [undefined, 0], ['0.5', 0],
  ])('scales axis %s to %s', (v, want) => {
    expect(axisValue(v)).toBe(want);
  });

  it('sets bit i for each pressed button among the first 16', () => {
    const buttons = Array.from({ length: 17 }, (_, i) => ({ pressed: i === 0 || i === 15 || i === 16 }));
    expect(buttonBits(buttons)).toBe(0x8001);
    expect(buttonBits(Array.from({ length: 16 }, () => ({ pressed: true })))).toBe(0xffff);
    expect(buttonBits([0.9, 0.2, undefined, { pressed: true }])).toBe(0b1001);
    expect(buttonBits([])).toBe(0);
  });

  it('builds eight axes, missing ones 0, with the pad id', () => {
    const m = gamepadMessage({ id: 'Pad X', index: 0, buttons: [{ pressed: false }, { pressed: true }], axes: [1.3, -0.5, 0.25] }, 3);
    expect(m).toEqual({ kind: 'gp', slot: 3, devId: 'Pad X', btn: 2, axes: [127, -64, 32, 0, 0, 0, 0, 0] });
  });

  it('announces a pad by its trimmed id, the label cut to 120 characters, or by its index', () => {
    const long = 'é'.repeat(130);
    expect(gamepadIdentity({ id: `  ${long}  `, index: 1 })).toEqual({ localId: 'é'.repeat(128), label: 'é'.repeat(120) });
    expect(gamepadIdentity({ id: '   ', index: 2 })).toEqual({ localId: 'Gamepad 2', label: 'Gamepad 2' });
  });
});

describe('messages read by the host', () => {
  it.each<[string, unknown, InputMessage | null]>([
    ['a gamepad, extra keys dropped, axes clamped and padded', { kind: 'gp', slot: 2, devId: 'p', btn: 5, axes: [300, -300, 1.7], extra: 1 },
      { kind: 'gp', slot: 2, devId: 'p', btn: 5, axes: [127, -127, 1, 0, 0, 0, 0, 0] }],
    ['buttons beyond 16 bits', { kind: 'gp', slot: 1, btn: 0x1ffff, axes: [] }, { kind: 'gp', slot: 1, devId: '', btn: 0xffff, axes: [0, 0, 0, 0, 0, 0, 0, 0] }],
    ['a key', { kind: 'kb', slot: 1, code: 'KeyA', down: true }, { kind: 'kb', slot: 1, code: 'KeyA', down: true }],
    ['a key without down', { kind: 'kb', slot: 1, code: 'KeyA' }, null],
    ['a key with an endless code', { kind: 'kb', slot: 1, code: 'K'.repeat(33), down: true }, null],
    ['a mouse move with fractions', { kind: 'ms', slot: 4, dx: 3.7, dy: -2.2, btn: 1, wheel: null }, { kind: 'ms', slot: 4, dx: 3, dy: -2, btn: 1, wheel: null }],
    ['a mouse with a broken wheel', { kind: 'ms', slot: 4, dx: 0, dy: 0, btn: 999, wheel: 'x' }, { kind: 'ms', slot: 4, dx: 0, dy: 0, btn: 255, wheel: null }],
    ['slot 0', { kind: 'kb', slot: 0, code: 'KeyA', down: true }, null],
    ['slot 9', { kind: 'gp', slot: 9, btn: 0, axes: [] }, null],
    ['a slot as text', { kind: 'kb', slot: '1', code: 'KeyA', down: true }, null],
    ['an unknown kind', { kind: 'joy', slot: 1 }, null],
    ['not an object', 'kb', null],
  ])('%s', (_, raw, want) => {
    expect(readInputMessage(raw)).toEqual(want);
  });
});

describe('who may drive which slot', () => {
  const devices = [
    device({ id: 1, user_id: 7, device_kind: 'keyboard', status: 'allowed', player_slot: 1 }),
    device({ id: 2, user_id: 7, device_kind: 'mouse', status: 'blocked', player_slot: 1 }),
    device({ id: 3, user_id: 7, device_kind: 'gamepad', device_local_id: 'pad', status: 'allowed', player_slot: 2 }),
    device({ id: 4, user_id: 8, device_kind: 'gamepad', device_local_id: 'pad', status: 'allowed', player_slot: 2, merged_with: 7 }),
    device({ id: 5, user_id: 8, device_kind: 'keyboard', status: 'allowed', player_slot: null }),
    device({ id: 6, user_id: 9, device_kind: 'keyboard', status: 'pending', player_slot: 3 }),
  ];
  const grants = slotGrants(devices);
  it.each<[string, string, InputMessage, boolean]>([
    ['an allowed keyboard on its slot', '7', { kind: 'kb', slot: 1, code: 'KeyA', down: true }, true],
    ['the same keyboard on another slot', '7', { kind: 'kb', slot: 2, code: 'KeyA', down: true }, false],
    ['a blocked mouse keeping its slot', '7', { kind: 'ms', slot: 1, dx: 1, dy: 0, btn: 0, wheel: null }, false],
    ['keys on the slot of an allowed gamepad only', '7', { kind: 'kb', slot: 2, code: 'KeyA', down: true }, false],
    ['a merged gamepad on the shared slot', '8', { kind: 'gp', slot: 2, devId: 'pad', btn: 1, axes: [] }, true],
    ['an allowed keyboard without a slot', '8', { kind: 'kb', slot: 1, code: 'KeyA', down: true }, false],
    ['a pending device', '9', { kind: 'kb', slot: 3, code: 'KeyA', down: true }, false],
    ['a user with no device', '10', { kind: 'kb', slot: 1, code: 'KeyA', down: true }, false],
  ])('%s', (_, from, m, want) => {
    expect(mayInject(grants, from, m)).toBe(want);
  });

  it('finds my allowed slots by kind and local id', () => {
    expect(mySlot(devices, 'keyboard')).toBe(1);
    expect(mySlot(devices, 'mouse')).toBeNull();
    expect(mySlot(devices, 'gamepad', 'pad')).toBe(2);
    expect(mySlot(devices, 'gamepad', 'other')).toBeNull();
  });

  it('offers to merge with other users holding a slot, and groups devices by owner', () => {
    expect(mergeTargets(devices, '8')).toEqual([{ userId: '7', pseudo: 'bob', slot: 1 }]);
    expect(mergeTargets(devices, '7')).toEqual([{ userId: '8', pseudo: 'bob', slot: 2 }]);
    expect(byOwner(devices).map((g) => [g.userId, g.devices.map((d) => d.id)])).toEqual([['7', [1, 2, 3]], ['8', [4, 5]], ['9', [6]]]);
  });
});

describe('slot state merge', () => {
  it('ORs merged gamepad buttons, replaces axes, adds and removes keys, replaces mouse buttons and adds movement', () => {
    let s = mergeSlot(undefined, { kind: 'gp', slot: 2, devId: 'a', btn: 0b0011, axes: [10, 0, 0, 0, 0, 0, 0, 0] }, '7', 100);
    s = mergeSlot(s, { kind: 'gp', slot: 2, devId: 'b', btn: 0b0100, axes: [-5, 3, 0, 0, 0, 0, 0, 0] }, '8', 110);
    expect([s.buttons, s.axes.slice(0, 2), s.lastFrom, s.eventCount]).toEqual([0b0111, [-5, 3], '8', 2]);
    s = mergeSlot(s, { kind: 'kb', slot: 2, code: 'KeyA', down: true }, '7', 120);
    s = mergeSlot(s, { kind: 'kb', slot: 2, code: 'KeyB', down: true }, '7', 121);
    s = mergeSlot(s, { kind: 'kb', slot: 2, code: 'KeyA', down: true }, '7', 122);
    expect(s.keysDown).toEqual(['KeyB', 'KeyA']);
    s = mergeSlot(s, { kind: 'kb', slot: 2, code: 'KeyB', down: false }, '7', 123);
    expect(s.keysDown).toEqual(['KeyA']);
    s = mergeSlot(s, { kind: 'ms', slot: 2, dx: 4, dy: -1, btn: 1, wheel: null }, '7', 124);
    s = mergeSlot(s, { kind: 'ms', slot: 2, dx: 2, dy: -3, btn: 4, wheel: 120 }, '7', 125);
    expect([s.mouseBtn, s.mouseDx, s.mouseDy, s.eventCount, s.lastEventAt]).toEqual([4, 6, -4, 8, 125]);
  });

  it('shows a slot silent for more than 200 ms as released, keeping its counters', () => {
    const s = mergeSlot(mergeSlot(emptySlot(1), { kind: 'gp', slot: 1, devId: 'a', btn: 1, axes: [9, 0, 0, 0, 0, 0, 0, 0] }, '7', 1000), { kind: 'kb', slot: 1, code: 'KeyW', down: true }, '7', 1000);
    expect(resetSilent(s, 1200)).toBe(s);
    const reset = resetSilent(s, 1201);
    expect([reset.buttons, reset.axes[0], reset.keysDown, reset.eventCount, reset.lastFrom]).toEqual([0, 0, [], 2, '7']);
    expect(resetSilent(reset, 5000)).toBe(reset);
  });
});

describe('records of the controls', () => {
  it('reads devices, dropping the kinds it does not know', () => {
    expect(devicesFromRows([row({ player_slot: 9 }), row({ device_kind: 'joystick' }), row({ id: 2, status: 'weird', device_label: '', merged_with: 8 })])).toEqual([
      { id: 1, userId: '7', userPseudo: 'bob', kind: 'keyboard', localId: 'system', label: 'Clavier système', status: 'pending', slot: null, mergedWith: null },
      { id: 2, userId: '7', userPseudo: 'bob', kind: 'keyboard', localId: 'system', label: 'keyboard', status: 'pending', slot: null, mergedWith: '8' },
    ]);
    expect(devicesFromRows([])).toEqual([]);
  });

  it('reads the audit with the time part of created_at', () => {
    expect(auditFromRows([{ id: 3, party_id: 3, created_at: '2025-03-04T05:06:07Z', user_id: 7, user_pseudo: null, action: 'device_set_slot', payload_kind: null, details: 'device_id=1 slot=Some(2) merged_with=None' }])).toEqual([
      { id: 3, time: '05:06:07', userId: '7', userPseudo: null, action: 'device_set_slot', payloadKind: null, details: 'device_id=1 slot=Some(2) merged_with=None' },
    ]);
  });

  it('reads the driver install and the live texts', () => {
    expect(driverInstallFromRow({ success: false, message: 'm', log: '', manual_download_url: 'javascript:alert(1)' })).toEqual({ success: false, message: 'm', manualUrl: null });
    expect(driverInstallFromRow({ success: false, message: 'm', log: '', manual_download_url: 'https://example.org/r' }).manualUrl).toBe('https://example.org/r');
    expect(hex4(0x1)).toBe('0x0001');
    expect(hex4(0xbeef)).toBe('0xBEEF');
    expect(keysText([])).toBe('—');
    expect(keysText(['A', 'B', 'C', 'D', 'E', 'F', 'G'])).toBe('A B C D E F …');
  });
});
