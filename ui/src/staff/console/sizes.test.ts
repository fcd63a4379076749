import { describe, expect, it } from 'vitest';
import { formatBytes } from './health';

describe('sizes', () => {
  it.each([
    [0, '0 o'], [1023, '1023 o'], [1024, '1,0 Ko'], [1536, '1,5 Ko'], [99.94 * 1024, '99,9 Ko'], [100 * 1024, '100 Ko'],
    [1024 ** 2 * 5.25, '5,3 Mo'], [1024 ** 3 * 250, '250 Go'], [1024 ** 4 * 3, '3,0 To'], [1024 ** 5 * 2, '2048 To'], [-1, '—'], [Number.NaN, '—'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});
