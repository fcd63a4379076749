// The bomb maze's keys: the most recently pressed direction still held wins,
// Space asks for one bomb, and a tick sends nothing while nothing is held, no
// bomb is asked and the last direction sent was already "none".
import type { BombixDir } from '../../api';

/** Arrows and W, A, S, D by physical key (`KeyboardEvent.code`). */
export const DIRECTION_KEYS: Readonly<Record<string, Exclude<BombixDir, 'none'>>> = {
  ArrowUp: 'up', KeyW: 'up', ArrowDown: 'down', KeyS: 'down', ArrowLeft: 'left', KeyA: 'left', ArrowRight: 'right', KeyD: 'right',
};
export const BOMB_KEY = 'Space';

/** The directions held, in the order they were pressed. */
export class HeldDirections {
  private held: BombixDir[] = [];
  press(dir: BombixDir) {
    this.held = [...this.held.filter((d) => d !== dir), dir];
  }
  release(dir: BombixDir) {
    this.held = this.held.filter((d) => d !== dir);
  }
  clear() {
    this.held = [];
  }
  current(): BombixDir {
    return this.held.at(-1) ?? 'none';
  }
}

/** The input of a tick, or null when the tick is skipped. */
export function mazeInput(dir: BombixDir, bomb: boolean, lastSent: BombixDir): { dir: BombixDir; dropBomb: boolean } | null {
  if (!bomb && dir === 'none' && lastSent === 'none') return null;
  return { dir, dropBomb: bomb };
}
