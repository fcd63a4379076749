import { describe, expect, it } from 'vitest';
import type { GroupSummary, MemberWithRoles } from '../generated/groups.records';
import {
  DEFAULT_HOME, deleteNameMatches, filterMembers, heroTags, homeLayout, inviteCodeOf, joinScriptToken, lastDay, memberFromRow, pendingStatusOf, recentlyActive,
  relativeTime, rowToGroup, rowsOfScope, safeAccent, sidebarSections, statusDot, withLivePresence, type ActivityItem,
} from './logic';

const row = (id: string, role: string, extra: Partial<GroupSummary> = {}) => rowToGroup({ id, name: `G ${id}`, icon_url: null, description: null, role, member_count: 2, ...extra });

describe('joining', () => {
  it.each([
    ['ABC123XY', 'ABC123XY'],
    ['  ABC123XY  ', 'ABC123XY'],
    ['https://exemple.test/i/ABC123XY', 'ABC123XY'],
    ['qzn.gg/i/ABC123XY', 'ABC123XY'],
    ['https://exemple.test/i/ABC123XY/', 'https://exemple.test/i/ABC123XY/'],
    ['', ''],
  ])('the code of %j is %j', (input, code) => expect(inviteCodeOf(input)).toBe(code));

  it('builds the script token from the time in base 36 and the first 8 characters', () => {
    expect(joinScriptToken('ABCDEFGHIJ', 36 * 36)).toBe('t1:100:ABCDEFGH');
    expect(joinScriptToken('AB', 35)).toBe('t1:z:AB');
  });

  it.each([
    ['PENDING_APPROVAL: Demande envoyée aux admins', 'Demande envoyée aux admins'],
    ['PENDING_APPROVAL:Déjà en attente', 'Déjà en attente'],
    ['Code ou lien d\'invitation invalide', null],
  ])('a failure %j reads as waiting status %j', (message, status) => expect(pendingStatusOf(message)).toBe(status));
});

describe('list', () => {
  const rows = [row('a', 'owner'), row('b', 'admin'), row('c', 'member', { description: 'Les Lyonnais' }), row('d', 'moderator'), row('e', 'member')];
  it.each([
    ['mine', '', [], ['a', 'b']],
    ['joined', '', [], ['c', 'd', 'e']],
    ['joined', 'lyon', [], ['c']],
    ['joined', '', ['e'], ['e', 'c', 'd']],
    ['public', 'zzz', [], ['a', 'b', 'c', 'd', 'e']],
  ] as const)('scope %s, search %j, favourites %j', (scope, search, favs, ids) => {
    expect(rowsOfScope(rows, scope, search, favs).map((r) => r.id)).toEqual(ids);
  });

  it('moves a favourite from the second page to the top', () => {
    const many = Array.from({ length: 25 }, (_, i) => row(String(i), 'owner'));
    expect(rowsOfScope(many, 'mine', '', ['22'])[0].id).toBe('22');
  });

  it('reads rows with fallbacks', () => {
    const g = rowToGroup({ id: 'X', name: 'N', description: ' ', role: 'weird', is_official: true, kind: 'game', member_count: 7, icon_url: '' });
    expect(g).toMatchObject({ id: 'X', role: 'member', isOfficial: true, kind: 'game', memberCount: 7, iconUrl: null, description: null, ownerId: null });
    expect(rowToGroup({ id: 'Y', name: 'M', description: null, icon_url: null, kind: 'community' })).toMatchObject({ role: 'member', kind: 'community', memberCount: 0, isOfficial: false });
  });

  it('accepts a deletion name with surrounding blanks only', () => {
    expect(deleteNameMatches('  Les Crew ', 'Les Crew')).toBe(true);
    expect(deleteNameMatches('les crew', 'Les Crew')).toBe(false);
    expect(deleteNameMatches('  ', '')).toBe(false);
  });

  it.each([
    ['#0f0', '#0f0'],
    ['#00ff9d88', '#00ff9d88'],
    ['red', '#00ff9d'],
    ['#12', '#00ff9d'],
    [null, '#00ff9d'],
  ])('accent %j reads as %j', (v, out) => expect(safeAccent(v)).toBe(out));
});

describe('home layout', () => {
  const official = (homeConfig: string | null) => ({ isOfficial: true, homeConfig });
  it.each([
    ['a community group keeps the default', { isOfficial: false, homeConfig: '{"items":[{"id":"forum","col_span":6}]}' }, DEFAULT_HOME],
    ['the forum alone, a span of 5 reads as 12', official('{"items":[{"id":"forum","col_span":5}]}'), [{ id: 'forum', colSpan: 12 }]],
    ['known ids once each, spans kept', official('{"items":[{"id":"stats","col_span":6},{"id":"stats","col_span":4},{"id":"nope"},{"id":3},{"id":"hero","col_span":8}]}'), [{ id: 'stats', colSpan: 6 }, { id: 'hero', colSpan: 8 }]],
    ['the older block list', official('{"blocks":["members","hero"]}'), [{ id: 'members', colSpan: 12 }, { id: 'hero', colSpan: 12 }]],
    ['broken JSON', official('{items'), DEFAULT_HOME],
    ['nothing valid', official('{"items":[{"id":"x"}]}'), DEFAULT_HOME],
  ])('%s', (_name, group, layout) => expect(homeLayout(group)).toEqual(layout));

  it('makes hero tags from games, else channels, without duplicates', () => {
    expect(heroTags(['Counter Strike 2', 'counter strike 2', 'Rust'], ['x'])).toEqual(['#counter-strike-2', '#rust']);
    expect(heroTags([], ['général', 'a', 'b', 'c', 'd'])).toEqual(['#général', '#a', '#b', '#c']);
  });
});

describe('times', () => {
  const now = Date.parse('2026-03-05T18:00:00Z');
  it.each([
    ['2026-03-05T17:59:30Z', false, 'à l’instant'],
    ['2026-03-05T17:15:00Z', false, 'il y a 45\u00a0min'],
    ['2026-03-04T20:00:00Z', false, 'il y a 22\u00a0h'],
    ['2026-03-02T18:00:00Z', true, 'il y a 3\u00a0j'],
    ['2026-03-02T18:00:00Z', false, 'il y a 72\u00a0h'],
    ['pas une date', true, ''],
  ])('%s (long %s) reads %j', (ts, long, text) => expect(relativeTime(ts, now, long)).toBe(text));

  it('keeps the last 24 hours with a readable time', () => {
    const at = (ts: string): ActivityItem => ({ kind: 'join', ts, actorId: '1', actorPseudo: 'a', actorAvatar: null, targetId: '', targetTitle: null });
    expect(lastDay([at('2026-03-05T10:00:00Z'), at('2026-03-04T17:00:00Z'), at('')], now).map((i) => i.ts)).toEqual(['2026-03-05T10:00:00Z']);
  });
});

describe('members', () => {
  const record = (r: Partial<MemberWithRoles>): MemberWithRoles => ({
    user_id: '0', pseudo: '', nickname: '', avatar_url: null, banner_url: null, trust_score: 50, status: 'offline', last_login_at: null, base_role: 'member',
    game_role: null, tier: 'normal', username_style: null, custom_roles: [], ...r,
  });
  const m = (id: string, role: string, status: string, trust = 60, nickname: string | null = null) =>
    memberFromRow(record({ user_id: id, pseudo: `p${id}`, nickname: nickname ?? '', base_role: role, status, trust_score: trust, custom_roles: [{ id: 1, name: 'Owner', color: '', emoji: null, position: 0 }] }));

  it('reads fallbacks: blank nickname the pseudo, unknown status offline, unknown role member, unknown tier normal, colour grey, blank game role none', () => {
    const x = memberFromRow(record({ user_id: '1', pseudo: 'a', nickname: ' ', status: 'dancing', base_role: 'king', tier: 'legend', game_role: '  ', custom_roles: [{ id: 2, name: 'R', color: '', emoji: '', position: 3 }] }));
    expect(x).toMatchObject({ nickname: 'a', trustScore: 50, status: 'offline', baseRole: 'member', tier: 'normal', gameRole: null });
    expect(x.customRoles[0]).toEqual({ id: 2, name: 'R', color: '#9ca3af', emoji: null, position: 3 });
  });

  it.each([
    ['offline', 'in-game', 'online'],
    ['offline', 'online', 'online'],
    ['online', 'idle', 'away'],
    ['online', 'dnd', 'busy'],
    ['online', 'offline', 'offline'],
    ['lunch', undefined, 'lunch'],
  ] as const)('stored %s with live %s shows %s', (stored, live, shown) => expect(withLivePresence(stored, live)).toBe(shown));

  it.each([
    ['online', 'online'], ['busy', 'dnd'], ['phone', 'away'], ['brb', 'away'], ['invisible', 'offline'],
  ] as const)('status %s has the %s dot', (st, dot) => expect(statusDot(st)).toBe(dot));

  it('orders the recently active online first, then by rank', () => {
    const list = [m('1', 'member', 'online'), m('2', 'owner', 'offline'), m('3', 'admin', 'online'), m('4', 'moderator', 'offline')];
    expect(recentlyActive(list, 3).map((x) => x.userId)).toEqual(['3', '1', '2']);
  });

  it('groups the sidebar by role, online then away then busy then others, then name', () => {
    const list = [m('1', 'member', 'offline', 60, 'Zed'), m('2', 'member', 'busy', 60, 'Ann'), m('3', 'member', 'away', 60, 'Bob'), m('4', 'member', 'online', 60, 'Yan'), m('5', 'owner', 'offline'), m('6', 'moderator', 'online')];
    const s = sidebarSections(list);
    expect(s.members.map((x) => x.nickname)).toEqual(['Yan', 'Bob', 'Ann', 'Zed']);
    expect(s.owner.map((x) => x.userId)).toEqual(['5']);
    expect(s.modos.map((x) => x.userId)).toEqual(['6']);
    expect(s.admins).toEqual([]);
  });

  it.each([
    [{ text: 'p2', status: 'all', role: 'all', trust: 'all' }, ['2']],
    [{ text: '', status: 'away', role: 'all', trust: 'all' }, ['2', '3']],
    [{ text: '', status: 'offline', role: 'all', trust: 'all' }, ['4']],
    [{ text: '', status: 'all', role: 'admin', trust: 'all' }, ['3']],
    [{ text: '', status: 'all', role: 'all', trust: 'verified' }, ['1']],
    [{ text: '', status: 'all', role: 'all', trust: 'standard' }, ['2', '4']],
    [{ text: '', status: 'all', role: 'all', trust: 'low' }, ['3']],
  ] as const)('filters %j', (f, ids) => {
    const list = [m('1', 'member', 'online', 75), m('2', 'member', 'busy', 50), m('3', 'admin', 'phone', 49), m('4', 'member', 'invisible', 74)];
    expect(filterMembers(list, f).map((x) => x.userId)).toEqual(ids);
  });
});
