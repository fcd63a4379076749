// Random sources for the tests: fixed answers, cycled.
import type { Rng } from './types';

export function seq(...values: number[]): Rng {
  let i = 0;
  return () => values[i++ % values.length];
}
