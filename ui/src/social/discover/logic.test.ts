import { describe, expect, it } from 'vitest';
import { globalSearchUser } from '../../groups/testing';
import {
  buddyStatusFromAnswer, matches, phaseOf, plural, relationOf, resultsHeading, searchKey, secondsSince, shortCount,
  suggestedUsers, topTags, userFromRow, userSearchable, type DiscoveredUser,
} from './logic';

const user = (id: string, over: Partial<DiscoveredUser> = {}): DiscoveredUser => ({
  userId: id, pseudo: `p${id}`, bio: '', tags: [], followers: 0, friends: 0, avatarUrl: null, bannerUrl: null, tier: null, status: 'offline',
  city: null, country: null, countryCode: null, ...over,
});
const none = new Set<string>();

describe('discovered users', () => {
  it('reads a search row: the tier as a tag unless normal, "anonyme" without a name, ids as text', () => {
    expect(userFromRow(globalSearchUser({ user_id: 7, username: 'zed', tier: 'official', friend_count: 3, follower_count: 1200, status: 'online', country_code: 'FR' }))).toMatchObject({
      userId: '7', pseudo: 'zed', tags: ['official'], tier: 'official', friends: 3, followers: 1200, status: 'online', countryCode: 'FR',
    });
    expect(userFromRow(globalSearchUser({ user_id: 8, username: '', tier: 'normal', status: '', country_code: '' }))).toMatchObject({ pseudo: 'anonyme', tags: [], tier: null, status: 'offline', countryCode: null });
  });
});

describe('search and tag filter', () => {
  const cs = userSearchable(user('1', { pseudo: 'Alpha', tags: ['cs2'] }));
  it.each([
    ['"cs" matches a tag holding it though the pseudo does not', cs, 'cs', null, true],
    ['the pseudo in another case', cs, searchKey('  ALP '), null, true],
    ['a text found nowhere', cs, 'zzz', null, false],
    ['the active tag is required', cs, '', 'rust', false],
    ['text and active tag together', cs, 'alp', 'cs2', true],
    ['the tag must be held whole', cs, '', 'cs', false],
  ])('%s', (_name, item, key, tag, expected) => {
    expect(matches(item, key, tag)).toBe(expected);
  });

  it('offers the 10 most frequent tags, most frequent first', () => {
    const items = [['a', 'b'], ['b'], ['b', 'c'], ['c'], ...'defghijklm'.split('').map((t) => [t])].map((tags) => ({ name: '', about: '', tags }));
    const tags = topTags(items);
    expect(tags).toHaveLength(10);
    expect(tags.slice(0, 2)).toEqual(['b', 'c']);
  });

  it('heads the results with the text, the tag or both', () => {
    expect(resultsHeading('cs', null)).toBe('« cs »');
    expect(resultsHeading('', 'rust')).toBe('#rust');
    expect(resultsHeading('cs', 'rust')).toBe('« cs » · #rust');
  });
});

describe('suggestions and relations', () => {
  const viewer = { friends: new Set(['2']), following: new Set(['3']), followers: new Set(['4']) };
  it('leaves out the viewer, friends, follows and marks; most befriended, then most followed first', () => {
    const list = [user('1'), user('2'), user('3'), user('4', { followers: 5 }), user('5', { friends: 2 }), user('6', { followers: 9 }), user('7', { friends: 9 })];
    expect(suggestedUsers(list, '1', viewer, new Set(['7'])).map((u) => u.userId)).toEqual(['5', '6', '4']);
  });
  it.each([
    ['2', 'friend'],
    ['3', 'following'],
    ['4', 'follower'],
    ['5', null],
  ])('user %s is %s', (id, relation) => {
    expect(relationOf(id, viewer)).toBe(relation);
  });
  it('a friend who is also followed reads as a friend', () => {
    expect(relationOf('2', { ...viewer, following: new Set(['2']) })).toBe('friend');
    expect(relationOf('9', { friends: none, following: none, followers: none })).toBeNull();
  });
});

describe('counts', () => {
  it.each([
    [999, '999'],
    [1000, '1.0k'],
    [1234, '1.2k'],
    [9999, '10.0k'],
    [12345, '12k'],
  ])('%d reads %s', (n, shown) => {
    expect(shortCount(n)).toBe(shown);
  });
  it('puts an "s" from two on', () => {
    expect([0, 1, 2].map((n) => plural(n, 'suivi'))).toEqual(['0 suivi', '1 suivi', '2 suivis']);
  });
});

describe('buddy finder entry', () => {
  it('reads the status answer, with or without a partner', () => {
    expect(buddyStatusFromAnswer(null)).toBeNull();
    const queue = { id: 3, user_id: 1, game_slug: null, language: 'fr', status: 'matched', paired_user_id: 4, joined_at: '2026-01-01T10:00:00Z', paired_at: null };
    const answer = { queue, partner: { user_id: 4, pseudo: 'bob', avatar_url: null } };
    expect(buddyStatusFromAnswer(answer)).toEqual({
      entry: { id: 3, status: 'matched', gameSlug: null, language: 'fr', joinedAt: '2026-01-01T10:00:00Z' },
      partner: { userId: '4', pseudo: 'bob', avatarUrl: null },
    });
    expect(buddyStatusFromAnswer({ queue: { ...queue, status: 'cancelled' }, partner: null })?.partner).toBeNull();
  });
  it.each([
    [null, 'idle'],
    ['waiting', 'waiting'],
    ['matched', 'matched'],
    ['cancelled', 'idle'],
    ['ended', 'idle'],
  ] as const)('status %s shows %s', (status, phase) => {
    expect(phaseOf(status ? { id: 1, status, gameSlug: null, language: null, joinedAt: '' } : null)).toBe(phase);
  });
  it('counts the seconds since joining, never below zero', () => {
    const at = Date.parse('2026-01-01T10:00:00Z');
    expect(secondsSince('2026-01-01T10:00:00Z', at + 12_400)).toBe(12);
    expect(secondsSince('2026-01-01T10:00:00Z', at - 5000)).toBe(0);
    expect(secondsSince('', at)).toBeNull();
  });
});
