import { describe, expect, it } from 'vitest';
import { z } from 'zod';
import { adopt, advance, MAX_PAYLOAD, readPayload, type Synced } from './sync';

const s = (seq: number, game = 'g'): Synced<string> => ({ seq, game });

describe('turn-based state exchange', () => {
  it.each([
    ['nothing held: the opponent\'s', null, s(0, 'theirs'), s(0, 'theirs')],
    ['a higher seq: the opponent\'s', s(3, 'mine'), s(4, 'theirs'), s(4, 'theirs')],
    ['the same seq: one\'s own', s(4, 'mine'), s(4, 'theirs'), s(4, 'mine')],
    ['a lower seq: one\'s own', s(4, 'mine'), s(2, 'theirs'), s(4, 'mine')],
    ['nothing received: one\'s own', s(1, 'mine'), null, s(1, 'mine')],
  ])('adopts %s', (_, mine, theirs, want) => {
    expect(adopt(mine, theirs)).toEqual(want);
  });

  it('numbers the first state 0 and each next one above the current', () => {
    expect(advance(null, 'a')).toEqual(s(0, 'a'));
    expect(advance(s(6), 'b')).toEqual(s(7, 'b'));
  });

  const schema = z.object({ seq: z.number().int().min(0), game: z.string() });
  it.each([
    ['a valid text', '{"seq":2,"game":"x"}', { seq: 2, game: 'x' }],
    ['nothing', null, null],
    ['an empty text', '', null],
    ['broken JSON', '{"seq":', null],
    ['another shape', '{"seq":-1,"game":"x"}', null],
    ['a text past the bound', JSON.stringify({ seq: 1, game: 'x'.repeat(MAX_PAYLOAD) }), null],
  ])('reads %s', (_, text, want) => {
    expect(readPayload(text, schema)).toEqual(want);
  });
});
