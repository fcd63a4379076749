// What a guest sends to the host: the gamepads' state, at most 60 times a
// second and only when it changed, and the keyboard and mouse while they are
// captured over the host's screen, movement and wheel gathered into one
// message every 8 ms, keys and buttons at once.
import { gamepadMessage, PASSTHROUGH_KEYS, type GamepadLike, type GamepadMessage, type KeyMessage, type MouseMessage } from './logic';

export const GAMEPAD_INTERVAL_MS = 1000 / 60;
export const MOUSE_FLUSH_MS = 8;

export class GamepadSender {
  private nextAt = -Infinity;
  private last = new Map<string, string>();

  constructor(private readonly send: (m: GamepadMessage) => void) {}

  /** One animation frame at `now` (ms). `slotOf` answers the slot of a pad
   *  whose device is allowed, or null. Answers how many messages went. */
  frame(now: number, pads: readonly (GamepadLike | null | undefined)[], slotOf: (pad: GamepadLike) => number | null): number {
    // A frame landing on its due time is due, whatever the rounding of the sums.
    if (now + 1e-3 < this.nextAt) return 0;
    // Frames a little faster than 60 Hz keep the pace; a long pause starts afresh.
    this.nextAt = now - this.nextAt > GAMEPAD_INTERVAL_MS ? now + GAMEPAD_INTERVAL_MS : this.nextAt + GAMEPAD_INTERVAL_MS;
    let sent = 0;
    const present = new Set<string>();
    for (const pad of pads) {
      if (!pad || pad.connected === false) continue;
      const key = `${pad.index}|${pad.id}`;
      present.add(key);
      const slot = slotOf(pad);
      if (slot === null) {
        this.last.delete(key);
        continue;
      }
      const m = gamepadMessage(pad, slot);
      const signature = `${m.slot}|${m.btn}|${m.axes.join(',')}`;
      if (this.last.get(key) === signature) continue;
      this.last.set(key, signature);
      this.send(m);
      sent += 1;
    }
    for (const key of [...this.last.keys()]) if (!present.has(key)) this.last.delete(key);
    return sent;
  }
}

export type CaptureVerdict = 'sent' | 'pass' | 'release' | 'ignored';

export interface CaptureSlots { keyboard: number | null; mouse: number | null }

/** The keyboard and mouse of a capture session. Keys held and buttons
 *  pressed when it stops are released on the host, so nothing stays down. */
export class InputCapture {
  private held = new Set<string>();
  private btn = 0;
  private dx = 0;
  private dy = 0;
  private wheel = 0;
  private timer: ReturnType<typeof setInterval> | null = null;

  constructor(private readonly send: (m: KeyMessage | MouseMessage) => void, private slots: CaptureSlots) {}

  setSlots(slots: CaptureSlots) {
    if (slots.keyboard !== this.slots.keyboard) this.releaseKeys();
    if (slots.mouse !== this.slots.mouse) this.releaseButtons();
    this.slots = slots;
  }

  start() {
    if (!this.timer) this.timer = setInterval(() => this.flush(), MOUSE_FLUSH_MS);
  }

  /** A key went down. Escape ends the capture; system keys stay the guest's. */
  keyDown(code: string, repeat = false): CaptureVerdict {
    if (code === 'Escape') return 'release';
    if (PASSTHROUGH_KEYS.has(code)) return 'pass';
    if (this.slots.keyboard === null) return 'pass';
    // The host's own key repeat runs while the key is held there.
    if (repeat || this.held.has(code)) return 'ignored';
    this.held.add(code);
    this.send({ kind: 'kb', slot: this.slots.keyboard, code, down: true });
    return 'sent';
  }

  keyUp(code: string): CaptureVerdict {
    if (PASSTHROUGH_KEYS.has(code) || code === 'Escape') return 'pass';
    if (this.slots.keyboard === null) return 'pass';
    if (!this.held.delete(code)) return 'ignored';
    this.send({ kind: 'kb', slot: this.slots.keyboard, code, down: false });
    return 'sent';
  }

  move(dx: number, dy: number) {
    if (this.slots.mouse === null) return;
    if (Number.isFinite(dx)) this.dx += dx;
    if (Number.isFinite(dy)) this.dy += dy;
  }

  scroll(deltaY: number) {
    if (this.slots.mouse !== null && Number.isFinite(deltaY)) this.wheel += deltaY;
  }

  /** A mouse button (the browser's number) went down or up: sent at once,
   *  with the movement gathered so far so the click lands where it should. */
  button(button: number, down: boolean): CaptureVerdict {
    if (this.slots.mouse === null || button < 0 || button > 7) return 'pass';
    const bit = 1 << button;
    const next = down ? this.btn | bit : this.btn & ~bit;
    if (next === this.btn) return 'ignored';
    this.btn = next;
    this.emit(true);
    return 'sent';
  }

  /** Sends the movement and wheel gathered since the last message, if any. */
  flush() {
    this.emit(false);
  }

  /** Ends the capture: releases what is held and stops the timer. */
  stop() {
    this.flush();
    this.releaseKeys();
    this.releaseButtons();
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
  }

  get heldKeys(): string[] {
    return [...this.held];
  }

  private emit(force: boolean) {
    const slot = this.slots.mouse;
    if (slot === null) return;
    // Only whole pixels travel; the fractions wait for the next message.
    const dx = Math.trunc(this.dx) || 0;
    const dy = Math.trunc(this.dy) || 0;
    const wheel = this.wheel;
    if (!force && !dx && !dy && !wheel) return;
    this.dx -= dx;
    this.dy -= dy;
    this.wheel = 0;
    this.send({ kind: 'ms', slot, dx, dy, btn: this.btn, wheel: wheel || null });
  }

  private releaseKeys() {
    const slot = this.slots.keyboard;
    if (slot !== null) for (const code of this.held) this.send({ kind: 'kb', slot, code, down: false });
    this.held.clear();
  }

  private releaseButtons() {
    if (!this.btn) return;
    this.btn = 0;
    this.emit(true);
  }
}
