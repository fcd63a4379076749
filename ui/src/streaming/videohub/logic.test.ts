import { describe, expect, it } from 'vitest';
import type { ServerRecording } from '../api';
import { highlightRecord, publishedVideoRecord } from '../testing';
import { ago, channelClips, channelName, DAY_MS, durationSec, expiry, formatClock, formatCount, keepSelection, ownChannelId, playerItems, toMs, videoFromRow } from './logic';

describe('counts', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [1000, '1k'],
    [1250, '1.2k'],
    [1999, '1.9k'],
    [9999, '9.9k'],
    [10_000, '10k'],
    [10_999, '10k'],
    [999_999, '999k'],
    [1_000_000, '1M'],
    [2_560_000, '2.5M'],
    [9_999_999, '9.9M'],
    [10_000_000, '10M'],
    [123_456_789, '123M'],
    [-5, '0'],
    [Number.NaN, '0'],
  ])('%d reads %s', (n, text) => expect(formatCount(n)).toBe(text));
});

describe('durations', () => {
  it.each([
    [0, '0s'],
    [42.9, '42s'],
    [59, '59s'],
    [60, '1:00'],
    [605, '10:05'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [3725, '1:02:05'],
    [-1, '0s'],
  ])('%d s reads %s', (s, text) => expect(formatClock(s)).toBe(text));

  it.each([
    [1499, 1],
    [1500, 2],
    [0, 0],
    [Number.NaN, 0],
  ])('a recording of %d ms is published as %d s', (ms, s) => expect(durationSec(ms)).toBe(s));
});

describe('relative times', () => {
  const now = Date.parse('2026-12-19T12:00:00Z');
  it.each([
    ['2026-12-19T11:59:30Z', { key: 'now' }],
    ['2026-12-19T11:59:00Z', { key: 'minutes', n: 1 }],
    ['2026-12-19T11:01:00Z', { key: 'minutes', n: 59 }],
    ['2026-12-19T11:00:00Z', { key: 'hours', n: 1 }],
    ['2026-12-18T12:00:01Z', { key: 'hours', n: 23 }],
    ['2026-12-17T12:00:00Z', { key: 'days', n: 2 }],
    // A clock a little ahead of this one, or no time at all, is "now".
    ['2026-12-19T12:05:00Z', { key: 'now' }],
    ['', { key: 'now' }],
    ['pas une date', { key: 'now' }],
  ])('%s', (at, want) => expect(ago(at, now)).toEqual(want));

  it('reads numbers as milliseconds and texts as dates', () => {
    expect(toMs(5)).toBe(5);
    expect(toMs('2026-12-19T12:00:00Z')).toBe(now);
    expect(toMs(null)).toBeNull();
  });
});

describe('expiry of a recording', () => {
  const now = 1_800_000_000_000;
  const h = 3600 * 1000;
  it.each([
    ['30 hours left: two days, urgent', now + 30 * h, { days: 2, urgent: true }],
    ['exactly one day', now + DAY_MS, { days: 1, urgent: true }],
    ['a minute left', now + 60_000, { days: 1, urgent: true }],
    ['just expired', now - 1000, { days: 0, urgent: true }],
    ['seven days', now + 7 * DAY_MS, { days: 7, urgent: true }],
    ['seven days and an hour', now + 7 * DAY_MS + h, { days: 8, urgent: false }],
    ['a month', now + 30 * DAY_MS, { days: 30, urgent: false }],
  ])('%s', (_label, at, want) => expect(expiry(at, now)).toEqual(want));

  it('has none when the server gave none', () => expect(expiry(null, now)).toBeNull());
});

const rec = (id: string, over: Partial<ServerRecording> = {}): ServerRecording => ({ id, title: `Direct ${id}`, game: null, sizeBytes: 1, durationMs: 1000, visibility: 'private', expiresAtMs: null, description: null, ...over });
const clipRows = [
  { id: 1, kind: 'ace', game: 'CS2', video_url: 'https://m/1.webm', approval_status: 'approved', duration_sec: 12, created_at: '2026-12-19T10:00:00Z' },
  { id: 2, kind: 'clutch', game: 'CS2', video_url: 'https://m/2.webm', approval_status: 'pending' },
  { id: 3, kind: 'multikill', video_url: 'https://m/3.webm', approval_status: 'rejected' },
  { id: 4, kind: 'ace', video_url: null, approval_status: 'approved' },
  { id: 5, kind: 'ace', video_url: '   ', approval_status: 'approved' },
].map(highlightRecord);

describe('the channel', () => {
  it('keeps the clips with a video that are not refused', () => {
    expect(channelClips(clipRows).map((c) => c.id)).toEqual(['1', '2']);
  });

  it.each([
    ['the user owns a channel', [{ id: 3, owner_id: 9 }, { id: 8, owner_id: 7 }], '7', '8'],
    ['the numeric owner id matches the text user id', [{ id: 8, owner_id: 7 }], '7', '8'],
    ['another user owns them all', [{ id: 3, owner_id: 9 }], '7', null],
    ['nobody is signed in', [{ id: 3, owner_id: 9 }], null, null],
  ] as const)('finds the own channel when %s', (_l, channels, user, want) => expect(ownChannelId([...channels], user)).toBe(want));

  it.each([
    [['Zoé', 'zoe', 'Zoé D.'], 'Zoé'],
    [['  ', 'zoe'], 'zoe'],
    [[null, '', undefined], null],
  ] as const)('names the channel after %j', (names, want) => expect(channelName(...names)).toBe(want));
});

describe('the player list', () => {
  const videos = [videoFromRow(publishedVideoRecord({ id: 11, title: 'VOD', video_url: 'https://m/v.webm', views: 3 })), videoFromRow(publishedVideoRecord({ id: 12, title: 'sans adresse', video_url: '' }))];
  const items = playerItems({ recordings: [rec('r1'), rec('r2')], clips: channelClips(clipRows), videos, fileUrl: (id) => `http://media/${id}`, clipTitle: (c) => c.kind });

  it('lists the recordings, then the clips with a video, then the videos', () => {
    expect(items.map((i) => [i.key, i.kind, i.src])).toEqual([
      ['live:r1', 'live', 'http://media/r1'],
      ['live:r2', 'live', 'http://media/r2'],
      ['clip:1', 'clip', 'https://m/1.webm'],
      ['clip:2', 'clip', 'https://m/2.webm'],
      ['vod:11', 'vod', 'https://m/v.webm'],
    ]);
  });

  it.each([
    ['nothing chosen: the first', null, 'live:r1'],
    ['a listed item stays', 'clip:2', 'clip:2'],
    ['a vanished item: the first', 'live:gone', 'live:r1'],
  ])('selection after a reload, %s', (_l, selected, want) => expect(keepSelection(items, selected)).toBe(want));

  it('selects nothing in an empty list', () => expect(keepSelection([], 'live:r1')).toBeNull());
});
