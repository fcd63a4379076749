// What the shooter sends every 60 ms, from the keys held, the pointer and the
// own player of the latest state. Nothing is predicted: the server's next
// state shows what came of it.
import type { Point, Tac2dInput, Tac2dPlayer } from '../../api';

/** Keys whose default action (scrolling) the match view suppresses. */
export const MOVE_KEYS: ReadonlySet<string> = new Set(['w', 'a', 's', 'd', 'arrowup', 'arrowdown', 'arrowleft', 'arrowright']);

const held = (keys: ReadonlySet<string>, ...names: string[]) => (names.some((n) => keys.has(n)) ? 1 : 0);

/** `keys` holds lower-cased key names; `pointer` is in arena units. */
export function buildTac2dInput(keys: ReadonlySet<string>, pointer: Point | null, pointerDown: boolean, me: Tac2dPlayer | null): Tac2dInput {
  const alive = me !== null && !me.dead;
  const action = keys.has('e') && alive;
  return {
    dx: held(keys, 'd', 'arrowright') - held(keys, 'a', 'arrowleft'),
    dy: held(keys, 's', 'arrowdown') - held(keys, 'w', 'arrowup'),
    // Before the pointer first moves the player keeps facing where he faces.
    angle: me === null ? 0 : pointer ? Math.atan2(pointer.y - me.y, pointer.x - me.x) : me.angle,
    shoot: pointerDown && alive,
    plant: action && me.team === 'T',
    defuse: action && me.team === 'CT',
  };
}

/** A pointer position on the canvas's on-screen box, in arena units. */
export function toArena(clientX: number, clientY: number, box: { left: number; top: number; width: number; height: number }, width: number, height: number): Point {
  return {
    x: box.width > 0 ? ((clientX - box.left) * width) / box.width : 0,
    y: box.height > 0 ? ((clientY - box.top) * height) / box.height : 0,
  };
}
