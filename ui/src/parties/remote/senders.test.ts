import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GamepadLike, InputMessage } from './logic';
import { GamepadSender, InputCapture, MOUSE_FLUSH_MS } from './senders';

interface Pad extends GamepadLike { buttons: { pressed: boolean }[]; axes: number[] }
const pad = (over: Partial<Pad> = {}): Pad => ({ id: 'Pad', index: 0, connected: true, buttons: Array.from({ length: 17 }, () => ({ pressed: false })), axes: [0, 0, 0, 0], ...over });

describe('gamepad sender', () => {
  const run = (frameMs: number, totalMs: number, change: (p: Pad, t: number) => void) => {
    const sent: InputMessage[] = [];
    const sender = new GamepadSender((m) => sent.push(m));
    const p = pad();
    for (let k = 0; k * frameMs < totalMs; k++) {
      const t = k * frameMs;
      change(p, t);
      sender.frame(t, [p], () => 1);
    }
    return sent;
  };

  it.each([
    ['frames every millisecond', 1, 60],
    ['frames at 144 Hz', 1000 / 144, 60],
    ['frames at 60 Hz', 1000 / 60, 60],
    ['frames a little faster than 60 Hz', 16.5, 60],
    ['frames at 30 Hz', 1000 / 30, 30],
  ])('sends at most 60 changing states a second with %s', (_, frameMs, want) => {
    let n = 0;
    const sent = run(frameMs, 1000, (p) => {
      p.axes = [((n++ % 200) - 100) / 100, 0, 0, 0];
    });
    expect(sent.length).toBeLessThanOrEqual(60);
    expect(sent.length).toBeGreaterThanOrEqual(want - 1);
  });

  it('sends only when buttons, axes or the slot change', () => {
    const sent: InputMessage[] = [];
    const sender = new GamepadSender((m) => sent.push(m));
    const p = pad();
    let slot = 1;
    const at = (t: number) => sender.frame(t, [p], () => slot);
    at(0);
    at(20);
    at(40);
    expect(sent).toHaveLength(1);
    p.buttons[3].pressed = true;
    at(60);
    p.axes = [0.0001, 0, 0, 0];
    at(80);
    expect(sent.map((m) => (m.kind === 'gp' ? m.btn : -1))).toEqual([0, 8]);
    slot = 2;
    at(100);
    expect(sent.at(-1)).toMatchObject({ slot: 2, btn: 8 });
  });

  it('sends nothing for a pad without an allowed slot, nor for a disconnected one, and resends after a withdrawal', () => {
    const sent: InputMessage[] = [];
    const sender = new GamepadSender((m) => sent.push(m));
    const p = pad();
    let slot: number | null = null;
    sender.frame(0, [p, null, pad({ index: 1, connected: false })], () => slot);
    expect(sent).toHaveLength(0);
    slot = 4;
    sender.frame(20, [p], () => slot);
    slot = null;
    sender.frame(40, [p], () => slot);
    slot = 4;
    sender.frame(60, [p], () => slot);
    expect(sent.map((m) => m.slot)).toEqual([4, 4]);
  });
});

describe('keyboard and mouse capture', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  const capture = (keyboard: number | null = 1, mouse: number | null = 1) => {
    const sent: InputMessage[] = [];
    const cap = new InputCapture((m) => sent.push(m), { keyboard, mouse });
    cap.start();
    return { cap, sent };
  };

  it.each([
    ['a letter', 'KeyA', 'sent'],
    ['F11, left to the system', 'F11', 'pass'],
    ['the Windows key', 'MetaLeft', 'pass'],
    ['the menu key', 'ContextMenu', 'pass'],
    ['Escape, which ends the capture', 'Escape', 'release'],
    ['F12', 'F12', 'sent'],
  ])('key %s', (_, code, verdict) => {
    const { cap, sent } = capture();
    expect(cap.keyDown(code)).toBe(verdict);
    expect(sent.length).toBe(verdict === 'sent' ? 1 : 0);
    cap.stop();
  });

  it('sends a key down once while held, its up, and nothing without a keyboard slot', () => {
    const { cap, sent } = capture();
    cap.keyDown('KeyW');
    expect(cap.keyDown('KeyW', true)).toBe('ignored');
    expect(cap.keyUp('KeyW')).toBe('sent');
    expect(cap.keyUp('KeyW')).toBe('ignored');
    expect(sent).toEqual([{ kind: 'kb', slot: 1, code: 'KeyW', down: true }, { kind: 'kb', slot: 1, code: 'KeyW', down: false }]);
    const none = capture(null, 2);
    expect(none.cap.keyDown('KeyW')).toBe('pass');
    expect(none.sent).toEqual([]);
  });

  it('gathers movement and wheel into one message every 8 ms, whole pixels only', () => {
    const { cap, sent } = capture(1, 3);
    cap.move(1.5, -0.25);
    cap.move(1.75, -0.5);
    cap.scroll(40);
    cap.scroll(60);
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(MOUSE_FLUSH_MS);
    expect(sent).toEqual([{ kind: 'ms', slot: 3, dx: 3, dy: 0, btn: 0, wheel: 100 }]);
    // The fractions wait: 0.25 + 0.75 makes one more pixel.
    cap.move(0.75, -0.5);
    vi.advanceTimersByTime(MOUSE_FLUSH_MS);
    expect(sent.at(-1)).toEqual({ kind: 'ms', slot: 3, dx: 1, dy: -1, btn: 0, wheel: null });
    vi.advanceTimersByTime(MOUSE_FLUSH_MS * 10);
    expect(sent).toHaveLength(2);
    cap.stop();
  });

  it('sends a button at once with the movement gathered so far, as bit n of button n', () => {
    const { cap, sent } = capture(1, 2);
    cap.move(5, 5);
    expect(cap.button(0, true)).toBe('sent');
    expect(cap.button(0, true)).toBe('ignored');
    cap.button(2, true);
    cap.button(0, false);
    expect(sent).toEqual([
      { kind: 'ms', slot: 2, dx: 5, dy: 5, btn: 1, wheel: null },
      { kind: 'ms', slot: 2, dx: 0, dy: 0, btn: 5, wheel: null },
      { kind: 'ms', slot: 2, dx: 0, dy: 0, btn: 4, wheel: null },
    ]);
    cap.stop();
  });

  it('lets go of held keys and buttons when it stops, and stops its timer', () => {
    const { cap, sent } = capture(1, 2);
    cap.keyDown('ShiftLeft');
    cap.keyDown('KeyA');
    cap.button(0, true);
    sent.length = 0;
    cap.stop();
    expect(sent).toEqual([
      { kind: 'kb', slot: 1, code: 'ShiftLeft', down: false },
      { kind: 'kb', slot: 1, code: 'KeyA', down: false },
      { kind: 'ms', slot: 2, dx: 0, dy: 0, btn: 0, wheel: null },
    ]);
    cap.move(10, 10);
    vi.advanceTimersByTime(100);
    expect(sent).toHaveLength(3);
    expect(cap.heldKeys).toEqual([]);
  });

  it('releases on the old slot what was held when the host moves or withdraws a slot', () => {
    const { cap, sent } = capture(1, 2);
    cap.keyDown('KeyD');
    cap.button(0, true);
    sent.length = 0;
    cap.setSlots({ keyboard: 5, mouse: null });
    expect(sent).toEqual([{ kind: 'kb', slot: 1, code: 'KeyD', down: false }, { kind: 'ms', slot: 2, dx: 0, dy: 0, btn: 0, wheel: null }]);
    cap.keyDown('KeyD');
    expect(sent.at(-1)).toEqual({ kind: 'kb', slot: 5, code: 'KeyD', down: true });
    cap.stop();
  });
});
