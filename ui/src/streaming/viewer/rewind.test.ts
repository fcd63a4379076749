import { describe, expect, it } from 'vitest';
import { REWIND_TYPES, rewindTarget, rewindType, trimRange } from './rewind';

describe('rewind buffer rules', () => {
  it('takes the first type both sides accept', () => {
    expect(rewindType(() => true, () => true)).toBe(REWIND_TYPES[0]);
    expect(rewindType((t) => !t.includes('vp9'), () => true)).toBe('video/webm;codecs=vp8,opus');
    expect(rewindType(() => true, () => false)).toBeNull();
  });

  it.each([
    [0, 300, null],
    [0, 301, null],
    [0, 301.5, [0, 1.5]],
    [10, 400, [10, 100]],
  ])('from %d to %d removes %o', (start, end, range) => {
    expect(trimRange(start, end)).toEqual(range);
  });

  it.each([
    ['30 s from the end before the player started', 30, 5, 0, 100, false, 70],
    ['1 min from where the player is', 60, 80, 0, 100, true, 20],
    ['never before the buffer', 60, 30, 10, 100, true, 10],
  ])('%s', (_, seconds, current, start, end, started, target) => {
    expect(rewindTarget(seconds, current, start, end, started)).toBe(target);
  });
});
