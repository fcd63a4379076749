import { describe, expect, it } from 'vitest';
import {
  addedClipsText, buildFeed, channelCountText, clipCountText, feedFromArticle, feedFromHighlight, feedFromLive, feedFromVideo, feedFromJournal, filterFeed, filterLives, followedIds,
  formatDuration, gameIcon, gameSlug, itemCountText, liveFromRow, normaliseChannel, parseTags, programmeLimit, sourceBlock, sourceFromClip, slotRemainingMs, sourceFromVideo, startOffset, tileAddress,
} from './logic';
import type { OfficialGame } from '../../generated/groups.records';
import { articleRecord, journalRecord } from '../../social/testing';
import { highlightRecord, publishedVideoRecord } from '../testing';

const official = (o: Partial<OfficialGame>): OfficialGame => ({ slug: 'autre', display_name: 'Autre', group_id: 'g1', icon_url: null, ...o });

const live = liveFromRow({ customStreamId: 'zoe-lq1', streamerName: 'Zoé', title: '', game: 'Rocket League', quality: '1080p', startTime: '2026-12-19T09:00:00Z', streamerUserId: 7, viewerCount: 2, thumbnail: 'data:image/jpeg;base64,x' })!;

describe('feed items', () => {
  it.each([
    ['a video', feedFromVideo(publishedVideoRecord({ id: 3, title: 'Ace', channel_name: 'Chaîne', channel_avatar_url: 'a.png', thumbnail_url: 't.png', description: 'd', tags: '["fps","clutch"]', published_at: '2026-12-01', views: 2 })),
      { type: 'video', id: 'video-3', title: 'Ace', author: 'Chaîne', authorAvatar: 'a.png', thumbnail: 't.png', excerpt: 'd', tags: ['fps', 'clutch'], sortAt: '2026-12-01', meta: '2 vues' }],
    ['a video seen once', feedFromVideo(publishedVideoRecord({ id: 4, views: 1 })), { meta: '1 vue' }],
    ['a video never seen', feedFromVideo(publishedVideoRecord({ id: 5 })), { meta: '0 vue', tags: [] }],
    ['a journal', feedFromJournal(journalRecord({ id: 9, title: 'Carnet', author_username: 'lea', cover_url: 'c.png', description: 'x', tags: '[]', updated_at: '2026-11-02' })),
      { type: 'journal', id: 'journal-9', author: 'lea', thumbnail: 'c.png', sortAt: '2026-11-02', meta: '' }],
    ['an article read twice', feedFromArticle(articleRecord({ id: 1, excerpt: 'e', published_at: '2026-10-01', updated_at: '2026-10-05', views: 2 })), { id: 'article-1', excerpt: 'e', sortAt: '2026-10-01', meta: '2 lectures' }],
    ['an unpublished article, never read', feedFromArticle(articleRecord({ id: 2, updated_at: '2026-10-05', views: 0 })), { sortAt: '2026-10-05', meta: '' }],
    ['a live without title', feedFromLive(live), { type: 'live', id: 'zoe-lq1', title: 'Zoé', author: 'Zoé', excerpt: 'Rocket League', tags: ['Rocket League'], sortAt: '2026-12-19T09:00:00Z', meta: '2 spectateurs' }],
    ['a highlight', feedFromHighlight(highlightRecord({ id: 8, kind: 'ace', player_username: 'max', player_avatar_url: 'm.png', thumbnail_url: 'h.png', game: 'CS2', created_at: '2026-12-18', score: 42 })),
      { type: 'highlight', id: 'highlight-8', title: 'ACE — max', author: 'max', excerpt: 'CS2', sortAt: '2026-12-18', meta: 'score 42' }],
  ])('%s', (_n, got, want) => {
    expect(got).toMatchObject(want);
  });

  it.each([
    ['JSON text', '["a", 2]', ['a', '2']],
    ['a list', ['x'], ['x']],
    ['broken JSON', '["a"', []],
    ['an object', '{"a":1}', []],
    ['nothing', null, []],
  ])('tags from %s', (_n, v, want) => {
    expect(parseTags(v)).toEqual(want);
  });

  it('a live entry needs a stream id', () => {
    expect(liveFromRow({ streamerName: 'x' })).toBeNull();
    expect(liveFromRow({ customStreamId: 's', viewerCount: 'many' })).toMatchObject({ viewerCount: 0, streamerUserId: null, thumbnail: null });
  });

  it('mixes every kind, newest first by the text of the date', () => {
    const feed = buildFeed({
      videos: [publishedVideoRecord({ id: 1, published_at: '2026-12-01' })],
      journals: [journalRecord({ id: 2, updated_at: '2026-12-10' })],
      articles: [articleRecord({ id: 3, published_at: null, updated_at: '2026-11-30' })],
      lives: [live],
      highlights: [highlightRecord({ id: 4, created_at: '2026-12-18' })],
    });
    expect(feed.map((i) => i.id)).toEqual(['zoe-lq1', 'highlight-4', 'journal-2', 'video-1', 'article-3']);
  });

  it.each([
    ['everything', 'all', '', 5],
    ['one kind', 'video', '', 1],
    ['by tag, any case', 'all', 'ROCKET', 1],
    ['by author', 'all', 'lina', 1],
    ['by title', 'all', 'ace', 2],
    ['nothing matches', 'journal', 'zoé', 0],
  ] as const)('filter: %s', (_n, filter, search, n) => {
    const feed = buildFeed({
      videos: [publishedVideoRecord({ id: 1, title: 'Ace', tags: '["fps"]' })],
      journals: [journalRecord({ id: 2, author_username: 'Lina' })],
      articles: [articleRecord({ id: 3 })],
      lives: [live],
      highlights: [highlightRecord({ id: 4, kind: 'ace', player_username: 'max' })],
    });
    expect(filterFeed(feed, filter, search)).toHaveLength(n);
  });
});

describe('live list', () => {
  const lives = [live, liveFromRow({ customStreamId: 'b', streamerName: 'Bob', title: 'Speedrun', game: 'Celeste' })!];
  it.each([
    ['', 2],
    ['bob', 1],
    ['speed', 1],
    ['rocket', 1],
    ['  ', 2],
    ['minecraft', 0],
  ])('search "%s" keeps %s', (q, n) => {
    expect(filterLives(lives, q)).toHaveLength(n);
  });

  it.each([
    ['Rocket League', 'rocket-league'],
    ["Assassin's Creed: Mirage", 'assassins-creed-mirage'],
    ['  Counter  Strike 2 ', 'counter-strike-2'],
  ])('game slug of %s', (name, slug) => {
    expect(gameSlug(name)).toBe(slug);
  });

  it.each([
    ['by display name', [official({ display_name: 'rocket league', icon_url: '/dn.png' })], '/dn.png'],
    ['by slug', [official({ slug: 'rocket-league', icon_url: '/s.png' })], '/s.png'],
    ['a match without icon', [official({ slug: 'rocket-league' })], '/qu3nzo.png'],
    ['no match', [official({ slug: 'celeste', display_name: 'Celeste', icon_url: '/c.png' })], '/qu3nzo.png'],
  ])('game icon %s', (_n, games, icon) => {
    expect(gameIcon('Rocket League', games)).toBe(icon);
  });

  it('followed streamers from the follow graph', () => {
    expect([...followedIds({ following: [{ user_id: 7 }, { id: '9' }, 12, { other: 1 }] })].sort()).toEqual(['12', '7', '9']);
    expect(followedIds(null).size).toBe(0);
  });
});

describe('TV channels', () => {
  it.each([
    [0, '0s'],
    [45, '45s'],
    [60, '1min'],
    [754, '12min'],
    [3600, '1h00'],
    [3900, '1h05'],
    [90061, '25h01'],
    [-5, '0s'],
    [Number.NaN, '0s'],
  ])('%s seconds read %s', (s, text) => {
    expect(formatDuration(s)).toBe(text);
  });

  it.each([
    [0, '0 chaîne en boucle 24/7', '0 temps fort', '0 élément', '0 clip ajouté'],
    [1, '1 chaîne en boucle 24/7', '1 temps fort', '1 élément', '1 clip ajouté'],
    [2, '2 chaînes en boucle 24/7', '2 temps forts', '2 éléments', '2 clips ajoutés'],
  ])('counts of %s', (n, channels, clips, items, added) => {
    expect([channelCountText(n), clipCountText(n), itemCountText(n), addedClipsText(n)]).toEqual([channels, clips, items, added]);
  });

  it.each([
    ['owner', 50],
    ['official', 50],
    ['contributor', 25],
    ['normal', 10],
    [null, 10],
  ])('a %s may programme %s items', (tier, n) => {
    expect(programmeLimit(tier)).toBe(n);
  });

  const vod = sourceFromVideo(publishedVideoRecord({ id: 5, title: 'VOD', duration_sec: 120, video_url: '/v.mp4' }));
  const clip = (approval_status: string, extra = {}) => sourceFromClip(highlightRecord({ id: 6, kind: 'ace', game: 'CS2', duration_sec: 15, video_url: '/c.mp4', approval_status, ...extra }));
  const programme = (n: number) => Array.from({ length: n }, (_v, i) => ({ source_kind: 'video', source_id: `x${i}` }));
  it.each([
    ['a free video', vod, programme(0), 10, null],
    ['a contributor at 25 items', vod, programme(25), 25, 'limit'],
    ['an item already in the programme', vod, [{ source_kind: 'video', source_id: '5' }], 10, 'present'],
    ['the same id of the other kind', clip('approved', { id: 5 }), [{ source_kind: 'video', source_id: '5' }], 10, null],
    ['a video without address', sourceFromVideo(publishedVideoRecord({ id: 7, duration_sec: 10 })), [], 10, 'no-video'],
    ['a video without duration', sourceFromVideo(publishedVideoRecord({ id: 8, video_url: '/v.mp4' })), [], 10, 'no-video'],
    ['a pending clip', clip('pending'), [], 10, 'not-approved'],
    ['a rejected clip', clip('rejected'), [], 10, 'not-approved'],
    ['an approved clip', clip('approved'), [], 10, null],
  ])('%s', (_n, src, prog, limit, block) => {
    expect(sourceBlock(src, prog, limit)).toBe(block);
  });

  it('a clip is titled by its kind and game', () => {
    expect(clip('approved').title).toBe('ace · CS2');
    expect(sourceFromClip(highlightRecord({ id: 1, kind: 'clutch' })).title).toBe('clutch');
  });
});

describe('TV start offset', () => {
  // [offset of the answer, seconds since the answer, length of the file, start]
  it.each([
    ['the offset alone', 50, 0, 600, 50],
    ['plus the time the file took to load', 50, 1.25, 600, 51.25],
    ['a clock gone backwards adds nothing', 50, -3, 600, 50],
    ['kept short of the end of a shorter file', 50, 0, 20, 19.5],
    ['a file of unknown length', 50, 2, Number.NaN, 52],
    ['an endless stream', 50, 2, Number.POSITIVE_INFINITY, 52],
    ['a file shorter than half a second starts at 0', 50, 0, 0.3, 0],
    ['an unreadable offset starts at the elapsed time', Number.NaN, 1, 600, 1],
  ])('%s', (_n, offset, elapsed, length, want) => {
    expect(startOffset(offset, elapsed, length)).toBeCloseTo(want, 6);
  });
});

describe('TV slot end', () => {
  it.each([
    ['the rest of the slot', 600, 125, 475_000],
    ['the first second', 30, 0, 30_000],
    ['an offset past the slot ends it at once', 30, 45, 0],
    ['a duration given as text', '60', 10, 50_000],
    ['no duration', undefined, 10, null],
    ['a null duration', null, 10, null],
    ['a zero duration', 0, 0, null],
    ['an unreadable duration', 'abc', 0, null],
  ])('%s', (_n, duration, offset, want) => {
    expect(slotRemainingMs(duration, offset)).toBe(want);
  });
});

describe('multi-channel viewer names', () => {
  it.each([
    ['#Shroud.TV ', 'shroudtv'],
    ['  Zoé_Live42 ', 'zo_live42'],
    ['##double', 'double'],
    ['!!!', ''],
  ])('%s is kept as "%s"', (raw, want) => {
    expect(normaliseChannel(raw)).toBe(want);
  });

  it('a tile shows the placeholder page of its channel', () => {
    expect(tileAddress('a_b')).toBe('about:blank#qu3nzo-stream:a_b');
  });
});
