import { describe, expect, it } from 'vitest';
import { composeCells, coverSource, extractStat, FILTERS, followingPosts, interleave, interleaveCities, mergePosts, parseGallery, statBlock, stepStory, storyDuration, toggleFilter, toggledReaction, toPost, tokenize, trends, videoEmbed, visiblePosts, withStat, type Filter, type LiveStat, type StoryGroup } from './model';
import type { FeedPost } from '../../generated/social.records';
import { feedPost } from '../testing';
import { canPublish, pollOptionsToSend, videoContent } from './composerRules';
import { galleryTiles } from './Gallery';
import { activeReel } from './Reels';
import { nearestCorner } from '../stores/mediaPlayer';

const post = (id: number, extra: Partial<FeedPost> = {}) => toPost(feedPost({ id, user_id: 1, username: 'u', content: `post ${id}`, created_at: `2026-01-0${id % 9} 10:00:00`, likes: 0, ...extra }));
const ids = (list: { id: number }[]) => list.map((p) => p.id);

describe('feed lists', () => {
  it('merges a refresh: new posts on top, gone posts dropped, changed posts updated in place', () => {
    const current = [post(1), post(2, { likes: 1 }), post(3)];
    const fresh = [post(4), post(3), post(2, { likes: 5 })];
    const merged = mergePosts(current, fresh);
    expect(ids(merged)).toEqual([4, 2, 3]);
    expect(merged[1].likes).toBe(5);
  });

  it.each([
    ['across a month boundary', [['30 Nov 2026, 22:00', 1], ['02 Dec 2026, 08:00', 2], ['01 Dec 2026, 09:30', 3]], [2, 3, 1]],
    ['across a year boundary', [['31 Dec 2026, 23:59', 1], ['01 Jan 2027, 00:01', 2]], [2, 1]],
    ['on one day, by the minute', [['07 Mar 2026, 09:05', 1], ['07 Mar 2026, 18:40', 2]], [2, 1]],
    ['in the database\'s plain form too', [['2026-11-30 22:00:00', 1], ['2026-12-02 08:00:00', 2]], [2, 1]],
    ['an unreadable date last', [['hier', 1], ['01 Dec 2026, 09:30', 2]], [2, 1]],
  ])('orders the following tab newest first by the moment posted, %s', (_what, made, expected) => {
    const list = (made as [string, number][]).map(([created_at, id]) => post(id, { created_at }));
    expect(ids(followingPosts(list, []))).toEqual(expected);
  });

  it('keeps the followed feed\'s copy of a post a matched city also gave, once', () => {
    const followed = [post(1, { created_at: '01 Dec 2026, 09:30', likes: 3 })];
    const city = [post(1, { created_at: '01 Dec 2026, 09:30', likes: 0 }), post(2, { created_at: '30 Nov 2026, 10:00' })];
    const out = followingPosts(followed, [city]);
    expect(ids(out)).toEqual([1, 2]);
    expect(out[0].likes).toBe(3);
  });

  it('puts a card after every fourth post and the rest at the end', () => {
    const items = interleave([1, 2, 3, 4, 5, 6, 7].map((i) => post(i)), ['a', 'b', 'c']);
    expect(items.map((i) => (i.kind === 'post' ? 'post' : 'card'))).toEqual(['post', 'post', 'post', 'post', 'card', 'post', 'post', 'post', 'card', 'card']);
    expect(items.filter((i) => i.kind === 'card').map((i) => (i.kind === 'card' ? i.card : ''))).toEqual(['a', 'b', 'c']);
  });

  it('interleaves discovery cards city by city and skips what an earlier city gave', () => {
    const c = (type: string, key: string) => ({ type, key });
    const out = interleaveCities([
      { groups: [c('group', 'g1'), c('group', 'g2')], players: [c('player', '7')], parties: [] },
      { groups: [c('group', 'g1')], players: [c('player', '8')], parties: [c('party', 'p1')] },
    ]);
    expect(out.map((x) => x.key)).toEqual(['g1', '7', 'g2', '8', 'p1']);
  });

  it('turns every filter back on when the last one is switched off', () => {
    let active = new Set<Filter>(FILTERS);
    for (const f of FILTERS) active = toggleFilter(active, f);
    expect([...active].sort()).toEqual([...FILTERS].sort());
  });

  it.each([
    [['posts', 'media'], [1, 2]],
    [['media'], [2]],
    [['posts'], [1]],
    [['players'], []],
  ])('shows posts by the %j filters', (on, expected) => {
    const list = [post(1), post(2, { media_url: 'https://m/x.jpg', media_type: 'image' })];
    expect(ids(visiblePosts('foryou', list, new Set(on as Filter[])))).toEqual(expected);
  });

  it('keeps long posts in the articles tab, most liked first', () => {
    const long = 'x'.repeat(280);
    const list = [post(1, { content: long, likes: 1 }), post(2, { content: 'short', likes: 9 }), post(3, { content: long, likes: 4 })];
    expect(ids(visiblePosts('articles', list, new Set(FILTERS)))).toEqual([3, 1]);
  });

  it('toggles a reaction and its count, never below zero', () => {
    const base = { my_reaction: 'fire', my_reactions: [], reactions_summary: { fire: 0 } };
    const off = toggledReaction(base, 'fire');
    expect(off).toEqual({ my_reaction: null, my_reactions: [], reactions_summary: { fire: 0 } });
    const on = toggledReaction(off, 'love');
    expect(on).toEqual({ my_reaction: 'love', my_reactions: ['love'], reactions_summary: { fire: 0, love: 1 } });
  });

  it('counts each hashtag once per post for the trends', () => {
    const list = [post(1, { content: '#GG #gg #cs2' }), post(2, { content: '#gg' }), post(3, { content: '#a' })];
    expect(trends(list)).toEqual([{ tag: 'gg', count: 2 }, { tag: 'cs2', count: 1 }]);
  });

  it('reads empty texts as no value, and a reaction summary that is not an object as no reaction', () => {
    const p = post(4, { media_type: '', city: '', author_tier: '', reactions_summary: [1], poll: { options: [], total_votes: 0, user_choice: null, question: null, expires_at: null } });
    expect(p).toMatchObject({ media_type: null, city: null, author_tier: 'normal', reactions_summary: {}, poll: { question: '', options: [] }, original_post: null });
    expect(post(5, { reactions_summary: { fire: 2, love: '3' } }).reactions_summary).toEqual({ fire: 2, love: 3 });
  });
});

describe('post text', () => {
  const stat: LiveStat = { v: 1, game: 'cs2', metric: 'cs2_kd', value: '1.25', label: 'K/D Ratio' };

  it('cuts a statistic block out between two words, and leaves a malformed one', () => {
    expect(extractStat(`avant ${statBlock(stat)} après`)).toEqual({ text: 'avant après', stat });
    const broken = 'a <quenzo-stat>{"v":2}</quenzo-stat> b';
    expect(extractStat(broken)).toEqual({ text: broken, stat: null });
    expect(extractStat('a <quenzo-stat>{"v":1').stat).toBeNull();
  });

  it('appends a statistic after a line break, escaping its JSON', () => {
    const s = { ...stat, label: 'a<b>&' };
    const content = withStat('hello', s);
    expect(content.startsWith('hello\n<quenzo-stat>')).toBe(true);
    expect(content).not.toContain('a<b>');
    expect(extractStat(content).stat).toEqual(s);
  });

  it('splits links, mentions and hashtags, trimming the link target only', () => {
    const t = tokenize('vu https://x.io/a). @bob #gg');
    expect(t.filter((x) => x.type !== 'text')).toEqual([
      { type: 'url', text: 'https://x.io/a', target: 'https://x.io/a' },
      { type: 'mention', text: '@bob', target: 'bob' },
      { type: 'hashtag', text: '#gg', target: 'gg' },
    ]);
  });

  it.each([
    ['https://www.youtube.com/watch?v=abc123', 'https://www.youtube-nocookie.com/embed/abc123'],
    ['https://youtu.be/xyz', 'https://www.youtube-nocookie.com/embed/xyz'],
    ['https://m.youtube.com/shorts/s1', 'https://www.youtube-nocookie.com/embed/s1'],
    ['https://www.twitch.tv/videos/42', 'https://player.twitch.tv/?video=42&parent=app.local'],
    ['https://twitch.tv/streamer', 'https://player.twitch.tv/?channel=streamer&parent=app.local'],
    ['https://medal.tv/games/cs2/clips/abc', 'https://medal.tv/games/cs2/clips/abc'],
    ['https://example.com/watch?v=abc', null],
    ['javascript:alert(1)', null],
  ])('embeds %s as %s', (url, src) => {
    expect(videoEmbed(url, 'app.local')?.src ?? null).toBe(src);
  });
});

describe('galleries', () => {
  it.each([
    ['not json', 0],
    ['{"kind":"image"}', 0],
    ['[1, null, {"kind":"audio","url":"a"}, {"kind":"image"}, {"kind":"image","url":"https://m/1.png"}, {"kind":"link","url":"https://x","embedSrc":"https://evil"}]', 2],
  ])('parses %s into %i items', (json, n) => {
    expect(parseGallery(json)).toHaveLength(n);
  });

  it('embeds only the player addresses it derives; other links stay links', () => {
    const { tiles, links } = galleryTiles(parseGallery(JSON.stringify([
      { kind: 'link', url: 'https://x.com/page', embedSrc: 'https://evil.example/frame' },
      { kind: 'link', url: 'https://youtu.be/abc' },
      { kind: 'image', url: 'https://m/1.png' },
    ])), 'app.local');
    expect(tiles.map((t) => t.embed)).toEqual(['https://www.youtube-nocookie.com/embed/abc', null]);
    expect(links.map((l) => l.url)).toEqual(['https://x.com/page']);
  });
});

describe('composer', () => {
  it('lays three images as one tall and two stacked squares on a 1280 canvas', () => {
    expect(composeCells(3)).toEqual([{ x: 0, y: 0, w: 636, h: 1280 }, { x: 644, y: 0, w: 636, h: 636 }, { x: 644, y: 644, w: 636, h: 636 }]);
    expect(composeCells(2).map((c) => c.h)).toEqual([1280, 1280]);
    expect(composeCells(4)).toHaveLength(4);
  });

  it('covers a cell from the centre of the image', () => {
    expect(coverSource(2000, 1000, { x: 0, y: 0, w: 500, h: 500 })).toEqual({ x: 500, y: 0, w: 1000, h: 1000 });
  });

  const draft = { type: 'POLL' as const, text: '', hasImage: false, hasVideo: false, poll: { question: 'Qui ?', options: ['A', '', 'B'], durationHours: 72 }, articleTitle: '', gallery: [], publishing: false };
  it('sends the filled poll options only', () => {
    expect(pollOptionsToSend(draft.poll)).toEqual(['A', 'B']);
    expect(canPublish(draft)).toBe(true);
    expect(canPublish({ ...draft, poll: { ...draft.poll, options: ['A', ' '] } })).toBe(false);
  });

  it.each([
    ['TEXT', 'x'.repeat(500), true],
    ['TEXT', 'x'.repeat(501), false],
    ['TEXT', '', false],
    ['ARTICLE', 'body', false],
  ] as const)('a %s of the given text publishes: %s', (type, text, ok) => {
    expect(canPublish({ ...draft, type, text })).toBe(ok);
  });

  it('puts a video overlay text in front of the content', () => {
    expect(videoContent('GG', 'wp')).toBe('GG\nwp');
    expect(videoContent('GG', '')).toBe('GG');
    expect(videoContent(' ', 'wp')).toBe('wp');
  });
});

describe('stories, reels and the player', () => {
  const groups: StoryGroup[] = [1, 2].map((g) => ({ user_id: g, username: `u${g}`, avatar_url: null, tier: 'normal', has_unviewed: true, stories: [1, 2].map((id) => ({ id: g * 10 + id, media_type: 'image' as const, media_url: 'https://m/s.png', content: null, created_at: '' })) }));
  it('steps through stories and groups, and ends after the last', () => {
    expect(stepStory(groups, 0, 1, 1)).toEqual({ g: 1, s: 0 });
    expect(stepStory(groups, 1, 0, -1)).toEqual({ g: 0, s: 1 });
    expect(stepStory(groups, 1, 1, 1)).toBeNull();
    expect(stepStory(groups, 0, 0, -1)).toBeNull();
  });

  it.each([[40, 15000], [6, 6000], [undefined, 8000]])('a %s s video shows %i ms', (secs, ms) => {
    expect(storyDuration('video', secs)).toBe(ms);
    expect(storyDuration('image')).toBe(5000);
  });

  it('plays a reel only once it is at least 65 % visible', () => {
    expect(activeReel(new Map([[0, 0.5], [1, 0.5]]), 0)).toBe(0);
    expect(activeReel(new Map([[0, 0.3], [1, 0.7]]), 0)).toBe(1);
  });

  it('keeps the floating player in the nearest corner', () => {
    expect(nearestCorner(100, 100, 1280, 800)).toBe('tl');
    expect(nearestCorner(1000, 700, 1280, 800)).toBe('br');
  });
});
