// The kart's controls: throttle from up/W (forward) and down/S (brake and
// reverse), steering from right/D and left/A, by physical key. A tick sends
// the pair only when it differs from the pair sent last, so a kart held at
// full throttle sends one input.
import type { NitroInput } from '../../api';

export type KartKey = 'up' | 'down' | 'left' | 'right';
export const KART_KEYS: Readonly<Record<string, KartKey>> = {
  ArrowUp: 'up', KeyW: 'up', ArrowDown: 'down', KeyS: 'down', ArrowLeft: 'left', KeyA: 'left', ArrowRight: 'right', KeyD: 'right',
};

/** The kart keys held. */
export class HeldKartKeys {
  readonly keys = new Set<KartKey>();
  press(key: KartKey) {
    this.keys.add(key);
  }
  release(key: KartKey) {
    this.keys.delete(key);
  }
  clear() {
    this.keys.clear();
  }
}

/** The pair the held keys ask for: up wins over down, right over left. */
export function kartInput(held: ReadonlySet<KartKey>): NitroInput {
  return {
    accel: held.has('up') ? 1 : held.has('down') ? -1 : 0,
    steer: held.has('right') ? 1 : held.has('left') ? -1 : 0,
  };
}

/** The pair to send this tick, or null when it is the one sent last. */
export function kartToSend(next: NitroInput, lastSent: NitroInput): NitroInput | null {
  return next.accel === lastSent.accel && next.steer === lastSent.steer ? null : next;
}
