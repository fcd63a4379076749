import { describe, expect, it } from 'vitest';
import { gameChoices } from './DetailsBar';
import { durationLabel, pollDraft } from './polls';
import { formatDuration, formatRate, groupViewers, viewersFrom } from './regie';

describe('game picker', () => {
  it('keeps the official games whose group the user is in, once each', () => {
    const official = [
      { slug: 'cs2', display_name: 'Counter-Strike 2', group_id: 'g1' },
      { slug: 'rl', display_name: 'Rocket League', group_id: 'g2' },
      { slug: 'cs2', display_name: 'CS2 bis', group_id: 'g1' },
      { slug: '', display_name: 'Sans slug', group_id: 'g1' },
      { slug: 'val', display_name: '', group_id: 'g1' },
    ].map((g) => ({ ...g, icon_url: null }));
    expect(gameChoices(official, new Set(['g1']))).toEqual([
      { slug: 'cs2', label: 'Counter-Strike 2' },
      { slug: 'val', label: 'val' },
    ]);
  });
});

describe('poll launch checks', () => {
  it.each([
    ['  ', ['a', 'b'], 'question'],
    ['Q ?', ['a', '  '], 'options'],
    [' Q ? ', [' a ', '', 'b'], { question: 'Q ?', options: ['a', 'b'] }],
    ['Q', ['x'.repeat(90), 'b'], { question: 'Q', options: ['x'.repeat(80), 'b'] }],
  ])('%j %j', (question, options, out) => {
    expect(pollDraft(question, options)).toEqual(out);
  });

  it('labels the durations', () => {
    expect([30, 60, 120, 300].map(durationLabel)).toEqual(['30s', '1 min', '2 min', '5 min']);
  });
});

describe('control room', () => {
  it('groups the viewers as moderators, followers and the others', () => {
    const viewers = viewersFrom({ viewers: [{ id: 's1', username: 'Modo' }, { id: 's2', username: 'fan' }, { id: 's3', username: 'bob' }, null, { username: 'no id' }] });
    const g = groupViewers(viewers, ['modo'], ['FAN', 'modo']);
    expect([g.moderators, g.followers, g.spectators].map((l) => l.map((v) => v.id))).toEqual([['s1'], ['s2'], ['s3']]);
    expect(viewersFrom('x')).toEqual([]);
  });

  it.each([
    [0, '00:00'],
    [65_000, '01:05'],
    [3_599_000, '59:59'],
    [3_661_000, '1:01:01'],
    [-5, '00:00'],
  ])('%d ms reads %s', (ms, text) => expect(formatDuration(ms)).toBe(text));

  it('shows rates in kb/s, then Mb/s above 1000', () => {
    expect([formatRate(900), formatRate(1000), formatRate(2500)]).toEqual(['900 kb/s', '1000 kb/s', '2.5 Mb/s']);
  });
});
