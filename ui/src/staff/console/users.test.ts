import { describe, expect, it } from 'vitest';
import {
  canManage, canStartOwnerTransfer, clientUpToDate, filterUsers, isProtectedOwner, localActivity, mapUser, mapUsers, numericUserId, offeredRoles,
  relativeActivity, transferConfirmed, trustTone, userTotals, type AdminUser,
} from './users';
import type { AdminUserRow } from '../../generated/staff.records';

const row = (over: Partial<AdminUserRow> = {}): AdminUserRow => ({
  id: 'u-1', pseudo: 'ana', email: 'ana@x.fr', tier: 'normal', comped: false, verified: false, staff_role: null, status: 'active',
  has_pending_verification: false, country: 'FR', joined_at: 1000, last_seen_at: 2000, flags_count: 0, ban_reason: null, trust_score: 50,
  ban_until: null, ban_is_staff: false, ip_distinct_count: 1, last_ip_masked: '1.2.x.x', app_version: '1.0.33', city: 'Lyon', ...over,
});

describe('user rows from the server', () => {
  it('maps the snake_case row to the console row', () => {
    expect(mapUser(row({ staff_role: 'admin', comped: true, tier: 'official', ban_reason: 'spam', ban_until: '2027-01-01T00:00:00Z' }))).toEqual({
      id: 'u-1', pseudo: 'ana', email: 'ana@x.fr', tier: 'official', comped: true, staffRole: 'admin', status: 'active', verified: false,
      hasPendingVerification: false, country: 'FR', city: 'Lyon', joinedAt: 1000, lastSeenAt: 2000, flagsCount: 0, trustScore: 50,
      banReason: 'spam', banUntil: '2027-01-01T00:00:00Z', banIsStaff: false, ipDistinctCount: 1, lastIpMasked: '1.2.x.x', appVersion: '1.0.33',
    });
  });

  it.each([
    ['tier', 'owner', 'tier', 'owner'],
    ['tier', 'vip', 'tier', 'normal'],
    ['tier', '', 'tier', 'normal'],
    ['staff_role', 'super_admin', 'staffRole', 'super_admin'],
    ['staff_role', 'moderator', 'staffRole', 'none'],
    ['staff_role', '', 'staffRole', 'none'],
    ['staff_role', null, 'staffRole', 'none'],
    ['status', 'banned', 'status', 'banned'],
    ['status', 'pending_review', 'status', 'pending_review'],
    ['status', 'suspended', 'status', 'active'],
  ])('%s %j reads as %s %j', (field, value, key, expected) => {
    expect(mapUser(row({ [field]: value }))[key as keyof AdminUser]).toEqual(expected);
  });

  it('keeps the first of two rows with one id', () => {
    const users = mapUsers([row({ pseudo: 'first' }), row({ pseudo: 'second' }), row({ id: 'u-2', pseudo: 'other' })]);
    expect(users.map((u) => [u.id, u.pseudo])).toEqual([['u-1', 'first'], ['u-2', 'other']]);
    expect(mapUsers([])).toEqual([]);
  });

  it('keeps a numeric trust score, zero and negative included', () => {
    expect(mapUser(row({ trust_score: 0 })).trustScore).toBe(0);
    expect(mapUser(row({ trust_score: -12 })).trustScore).toBe(-12);
  });

  it.each([
    ['u-42', 42],
    ['42', 42],
    ['u-', null],
    ['u-4a', null],
    ['demo-3', null],
    ['u--3', null],
    ['u-99999999999999999999', null],
  ])('row id %j is user %j', (id, n) => {
    expect(numericUserId(id)).toBe(n);
  });
});

describe('authority', () => {
  const target = (id: string, staffRole: AdminUser['staffRole']) => ({ id, staffRole });
  it.each([
    // actor, actor id, row role, row id, may manage
    ['moderation', '1', 'none', 'u-2', true],
    ['moderation', '1', 'moderation', 'u-2', false],
    ['moderation', '1', 'admin', 'u-2', false],
    ['moderation', '1', 'moderation', 'u-1', true],
    ['admin', '1', 'moderation', 'u-2', true],
    ['admin', '1', 'admin', 'u-2', false],
    ['super_admin', '1', 'admin', 'u-2', true],
    ['owner', '1', 'super_admin', 'u-2', true],
    ['owner', '1', 'owner', 'u-2', false],
    ['owner', '1', 'owner', 'u-1', true],
    [null, '1', 'none', 'u-2', false],
    [null, '1', 'none', 'u-1', false],
  ] as const)('%s (#%s) on a %s row %s: %s', (actor, actorId, role, id, may) => {
    expect(canManage(actor, actorId, target(id, role))).toBe(may);
  });

  it.each([
    ['moderation', ['none']],
    ['admin', ['moderation', 'none']],
    ['super_admin', ['moderation', 'admin', 'none']],
    ['owner', ['moderation', 'admin', 'none']],
    [null, ['none']],
  ] as const)('%s may hand out %j', (actor, roles) => {
    expect(offeredRoles(actor)).toEqual(roles);
  });

  it.each([
    ['Patron', 'patron', true],
    ['  PATRON ', 'patron', true],
    ['patron2', 'patron', false],
    ['patron', '', false],
  ])('%j is the protected owner account %j: %s', (pseudo, owner, yes) => {
    expect(isProtectedOwner(pseudo, owner)).toBe(yes);
  });
});

describe('owner transfer', () => {
  it.each([
    ['Zed', 'TRANSFERER OWNER', true, true],
    [' Zed ', ' transferer owner ', true, true],
    ['zed', 'TRANSFERER OWNER', true, false],
    ['Zed', 'TRANSFERER', true, false],
    ['Zed', 'TRANSFÉRER OWNER', true, false],
    ['Zed', 'TRANSFERER OWNER', false, false],
    ['', '', false, false],
  ])('pseudo %j, phrase %j, box %s: %s', (typedPseudo, typedPhrase, checked, ok) => {
    expect(transferConfirmed('Zed', { typedPseudo, typedPhrase, checked })).toBe(ok);
  });

  it.each([
    ['owner', 'admin', 'Zed', true],
    ['owner', 'none', 'Zed', true],
    ['owner', 'owner', 'Zed', false],
    ['owner', 'none', 'Patron', false],
    ['super_admin', 'none', 'Zed', false],
  ] as const)('an actor %s may start it on a %s row %s: %s', (actor, role, pseudo, may) => {
    expect(canStartOwnerTransfer(actor, { pseudo, staffRole: role }, 'patron')).toBe(may);
  });
});

describe('list rules', () => {
  it.each([
    ['1.0.33', true],
    ['1.0.34', true],
    ['1.1', true],
    ['v1.0.33', true],
    ['1.0.32', false],
    ['1.0.9', false],
    ['0.99.99', false],
    ['1.0', false],
  ])('client %s is up to date: %s', (v, ok) => {
    expect(clientUpToDate(v)).toBe(ok);
  });

  it.each([
    [100, 'good'],
    [66, 'good'],
    [65, 'mid'],
    [33, 'mid'],
    [32, 'bad'],
    [0, 'bad'],
  ])('trust %i is %s', (n, tone) => {
    expect(trustTone(n)).toBe(tone);
  });

  it.each([
    [30_000, { key: 'now' }],
    [5 * 60_000, { key: 'minutes', n: 5 }],
    [3 * 3_600_000, { key: 'hours', n: 3 }],
    [29 * 86_400_000, { key: 'days', n: 29 }],
    [30 * 86_400_000, { key: 'date', ts: 0 }],
  ])('%i ms ago reads %j', (ago, rel) => {
    const now = 30 * 86_400_000;
    expect(relativeActivity(now - ago, now)).toEqual(rel);
  });

  const users = mapUsers([
    row({ id: 'u-1', pseudo: 'Émile', email: 'e@x.fr', tier: 'official', last_seen_at: 10, joined_at: 3, flags_count: 1 }),
    row({ id: 'u-2', pseudo: 'bob', email: 'BOB@mail.com', status: 'banned', last_seen_at: 30, joined_at: 1, flags_count: 5 }),
    row({ id: 'u-3', pseudo: 'Alice', email: 'a@x.fr', tier: 'contributor', status: 'pending_review', last_seen_at: 20, joined_at: 2, has_pending_verification: true }),
  ]);
  const ids = (list: AdminUser[]) => list.map((u) => u.id);
  it.each([
    [{ query: '', tier: 'all', status: 'all', sort: 'activity' }, ['u-2', 'u-3', 'u-1']],
    [{ query: '', tier: 'all', status: 'all', sort: 'joined' }, ['u-1', 'u-3', 'u-2']],
    [{ query: '', tier: 'all', status: 'all', sort: 'flags' }, ['u-2', 'u-1', 'u-3']],
    [{ query: '', tier: 'all', status: 'all', sort: 'pseudo' }, ['u-3', 'u-2', 'u-1']],
    [{ query: 'mail.COM', tier: 'all', status: 'all', sort: 'activity' }, ['u-2']],
    [{ query: ' ali ', tier: 'all', status: 'all', sort: 'activity' }, ['u-3']],
    [{ query: '', tier: 'official', status: 'all', sort: 'activity' }, ['u-1']],
    [{ query: '', tier: 'all', status: 'banned', sort: 'activity' }, ['u-2']],
    [{ query: 'zzz', tier: 'all', status: 'all', sort: 'activity' }, []],
  ] as const)('filters %j give %j', (filters, expected) => {
    expect(ids(filterUsers(users, filters))).toEqual(expected);
  });

  it('counts tiers, bans, reviews and Official requests', () => {
    expect(userTotals(users)).toEqual({ total: 3, byTier: { owner: 0, official: 1, contributor: 1, normal: 1 }, banned: 1, inReview: 1, officialRequests: 1 });
  });
});

describe('local activity of an account', () => {
  const store = JSON.stringify({
    state: {
      queue: [{ author: 'Ana', excerpt: 'lien en bio', status: 'pending' }, { author: 'bob', excerpt: 'gg', status: 'pending' }],
      reports: [{ target: ' ana ', reason: 'Insultes', status: 'open' }],
      sanctions: [{ target: 'ana', kind: 'timeout', reason: 'Spam', active: false }, 'junk'],
    },
    version: 1,
  });
  const log = [{ target: 'u-1', kind: 'user_ban', summary: 'ana banni', ts: 5 }, { target: 'u-2', kind: 'misc', summary: 'autre', ts: 6 }];

  it('gathers the local queue, reports, sanctions and log entries naming the account', () => {
    expect(localActivity({ id: 'u-1', pseudo: 'ana' }, store, log)).toEqual([
      { source: 'queue', text: 'pending · lien en bio', ts: null },
      { source: 'report', text: 'open · Insultes', ts: null },
      { source: 'sanction', text: 'timeout · Spam (inactive)', ts: null },
      { source: 'log', text: 'user_ban · ana banni', ts: 5 },
    ]);
  });

  it.each([null, '', '{not json', '{"state":42}', '{"state":{"queue":"x"}}'])('reads a missing or broken store %j as empty', (raw) => {
    expect(localActivity({ id: 'u-1', pseudo: 'ana' }, raw, log).map((l) => l.source)).toEqual(['log']);
  });
});
