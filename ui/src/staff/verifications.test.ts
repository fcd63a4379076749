import { describe, expect, it } from 'vitest';
import type { VerificationRequest } from '../accounts/api';
import { adminOrder, canSubmit, categoryOf, isPublicLink, relativeTime } from './verifications';

const link = 'https://twitch.tv/zed';

describe('verification form', () => {
  it.each([
    ['x'.repeat(29), link, false],
    ['x'.repeat(30), link, true],
    [`  ${'x'.repeat(29)}  `, link, false],
    ['é'.repeat(30), link, true],
    ['x'.repeat(280), link, true],
    ['x'.repeat(281), link, false],
    ['x'.repeat(40), 'https://localhost', false],
    ['x'.repeat(40), 'HTTPS://twitch.tv/zed', false],
    ['x'.repeat(40), 'ftp://files.example', false],
    ['x'.repeat(40), ' http://a.b ', true],
  ])('reason of %#, link %s: can send %s', (reason, l, ok) => {
    expect(canSubmit(reason, l)).toBe(ok);
  });

  it('needs a dot after the scheme', () => {
    expect(isPublicLink('https://example')).toBe(false);
    expect(isPublicLink('https://.')).toBe(true);
  });

  it('reads an unknown category as other', () => {
    expect(categoryOf('pro-player')).toBe('pro-player');
    expect(categoryOf('pro_player')).toBe('other');
    expect(categoryOf('')).toBe('other');
  });
});

describe('relative times', () => {
  const now = Date.parse('2026-06-23T12:00:00Z');
  it.each([
    ['2026-06-23T12:00:00Z', { key: 'minutes', n: 1 }],
    ['2026-06-23T11:01:00Z', { key: 'minutes', n: 59 }],
    ['2026-06-23T11:00:00Z', { key: 'hours', n: 1 }],
    ['2026-06-22T12:00:01Z', { key: 'hours', n: 23 }],
    ['2026-06-17T12:00:00Z', { key: 'days', n: 6 }],
  ])('%s', (at, expected) => {
    expect(relativeTime(at, now)).toEqual(expected);
  });

  it('gives the day and short month after a week', () => {
    const r = relativeTime('2026-06-01T12:00:00Z', now, 'fr');
    expect(r.key).toBe('date');
    expect(r.key === 'date' && r.text).toMatch(/^1 juin/);
  });
});

it('lists pending requests first, then newest first', () => {
  const row = (id: number, status: string, created_at: string) => ({ id, status, created_at, category: 'other', reason: '', social_link: '', rejection_reason: null }) as VerificationRequest;
  const ordered = adminOrder([row(1, 'approved', '2026-06-23T10:00:00Z'), row(2, 'pending', '2026-06-20T10:00:00Z'), row(3, 'rejected', '2026-06-22T10:00:00Z'), row(4, 'pending', '2026-06-21T10:00:00Z')]);
  expect(ordered.map((r) => r.id)).toEqual([4, 2, 1, 3]);
});
