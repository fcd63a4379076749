import { describe, expect, it } from 'vitest';
import { scoreBands } from './abuse';

describe('bot-score bands', () => {
  it.each([
    ['the eleven slots', [1, 1, 1, 1, 1, 2, 3, 3, 3, 4, 5], { healthy: 7, review: 9, critical: 9 }],
    ['not a list', null, { healthy: 0, review: 0, critical: 0 }],
    ['unreadable slots count 0', [1, 'x', 2, null, 0, 0, 7], { healthy: 3, review: 7, critical: 0 }],
  ])('%s', (_name, input, bands) => {
    expect(scoreBands(input)).toEqual(bands);
  });
});
