import { describe, expect, it } from 'vitest';
import {
  adminIds, bracketRounds, champion, checkCapacity, capacityLimit, filterParties, flagsFromRow, gameOptions, grants, IGNORED_KEY, inviteBatchToast, latencyBars,
  loadEstimate, matchFromRow, memberSections, parseJoinNumber, partyFromRow, publicAllowed, queuesOnly, settleType, takeFresh, typeBlock,
  type Party, type PartyFlags, type PartyMember,
} from './logic';
import type { GroupParty } from '../generated/parties.records';
import { groupParty, partyFlags } from './testing';

const party = (over: Partial<GroupParty> = {}): Party =>
  partyFromRow(groupParty({ id: 1, title: 'Chill', party_type: 'community', status: 'open', visibility: 'group', capacity: null, current_count: 1, public_code: 'AB12CD34', host_user_id: 7, host_pseudo: 'kai', ...over }));

const memoryStorage = () => {
  const m = new Map<string, string>();
  return { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v) };
};

describe('party record', () => {
  it('reads the record as it is, a kind or status it does not know as a community party that is open', () => {
    const p = party({ capacity: 6, current_count: 2, party_type: 'weird', status: 'nope', visibility: 'nope', host_user_id: 7, game_slug: null });
    expect(p).toMatchObject({ id: 1, capacity: 6, currentCount: 2, partyType: 'community', status: 'open', visibility: 'group', hostUserId: '7', gameSlug: null });
  });
});

describe('join box', () => {
  it.each([
    ['0', null], ['-3', null], ['abc', null], ['', null], ['1.5', null], ['12', 12], [' 12 ', 12],
  ])('%j gives %j', (input, out) => expect(parseJoinNumber(input)).toBe(out));
});

describe('browser filters', () => {
  const list = [party({ id: 1, title: 'Soirée', public_code: 'ZX9QW2PL' }), party({ id: 2, title: 'Rush B', party_type: 'matchmaking', game_slug: 'cs2', status: 'full' })];
  it('finds a party by its exact public code even when the title does not match', () => {
    expect(filterParties(list, { type: 'all', status: 'all', query: 'zx9qw2pl' }).map((p) => p.id)).toEqual([1]);
  });
  it('combines type, status and text', () => {
    expect(filterParties(list, { type: 'matchmaking', status: 'full', query: 'CS2' }).map((p) => p.id)).toEqual([2]);
    expect(filterParties(list, { type: 'community', status: 'full', query: '' })).toEqual([]);
  });
});

describe('creation rules', () => {
  const only = (k: keyof PartyFlags): PartyFlags => ({ community: false, share: false, dedicated: false, dedicatedLocal: false, matchmaking: false, tournament: false, stats: true, [k]: true });
  it('preselects the single kind a group allows, and falls back from tournament without admin rights', () => {
    expect(settleType('community', only('dedicatedLocal'), false)).toBe('dedicated_local');
    expect(settleType('tournament', null, false)).toBe('community');
    expect(settleType('tournament', null, true)).toBe('tournament');
    expect(typeBlock('share', only('community'), true)).toBe('disabled');
    expect(typeBlock('tournament', null, false)).toBe('adminOnly');
  });
  it('reads the flags as answered, and no answer as no flags', () => {
    expect(flagsFromRow(partyFlags({ share: false }))).toMatchObject({ community: true, share: false, stats: true });
    expect(flagsFromRow(null)).toBeNull();
  });
  it.each([
    ['community', '', '1', false], ['community', '', '257', false], ['community', '', '256', true], ['community', '', '', true],
    ['matchmaking', 'cs2', '11', false], ['matchmaking', 'cs2', '10', true], ['matchmaking', 'rocket-league', '9', false], ['community', '', 'abc', false],
  ] as const)('capacity for %s on %j: %j accepted = %j', (type, game, value, ok) => {
    const result = checkCapacity(value, capacityLimit(type, game).max);
    expect(result.ok).toBe(ok);
    if (!result.ok) expect(result.error).toBe(`Capacité hors limites (2-${capacityLimit(type, game).max})`);
  });
  it('sends an empty capacity as null', () => expect(checkCapacity('  ', 256)).toEqual({ ok: true, value: null }));
  it('allows public parties with a game, or in the official host group', () => {
    expect(publicAllowed('G1', '')).toBe(false);
    expect(publicAllowed('G1', 'rust')).toBe(true);
    expect(publicAllowed(' qu3nzo000000 ', '')).toBe(true);
  });
  it('only queues matchmaking on games without a match lobby', () => {
    expect(queuesOnly('matchmaking', 'valorant')).toBe(true);
    expect(queuesOnly('matchmaking', 'Counter-Strike-2')).toBe(false);
    expect(queuesOnly('community', 'valorant')).toBe(false);
  });
  it('offers the group games without duplicates, labelled by the official game', () => {
    const { options, hint } = gameOptions('G1', [{ slug: 'rust', displayName: 'Rust officiel' }], [{ game: 'Rust' }, { game: 'rust' }, { game: 'tetris', display_name: 'Tetris' }]);
    expect(options).toEqual([['', '🎲 Général (aucun jeu)'], ['rust', 'Rust officiel'], ['tetris', 'Tetris']]);
    expect(hint).toBe('Liste restreinte aux jeux de ce groupe.');
    expect(gameOptions('G1', [], []).options).toHaveLength(12);
    expect(gameOptions('QU3NZO000000', [{ slug: 'z', displayName: 'Zeta' }, { slug: 'a', displayName: 'Alpha' }], []).options.map(([s]) => s)).toEqual(['', 'a', 'z']);
  });
  it('estimates the load a machine holds', () => {
    expect(loadEstimate(8, 16384)).toEqual({ cores: 8, ramGb: 16, low: 42, high: 112, bound: 'le CPU' });
    expect(loadEstimate(1, 1024)).toMatchObject({ low: 2, high: 5, bound: 'la RAM' });
  });
  it('draws latency bars', () => expect([10, 60, 150, 500, null].map(latencyBars)).toEqual([4, 3, 2, 1, 0]));
});

describe('rights', () => {
  it.each([[32, 2, true], [32, 4, true], [0, 2, false], [3, 8, false], [8, 8, true]])('mask %i grants %i: %j', (mask, bit, out) => expect(grants(mask, bit)).toBe(out));
  it('reads the admin list, skipping what is not a number', () => expect(adminIds('7, 12 ,,x,+40')).toEqual([7, 12, 40]));
});

describe('members column', () => {
  const m = (userId: string, pseudo: string, isHost = false): PartyMember => ({ userId, pseudo, nickname: null, avatarUrl: null, usernameStyle: null, isHost, isAdmin: isHost });
  it('puts the host first under "Sans rôle" when he holds no role', () => {
    const sections = memberSections([m('2', 'zoé'), m('3', 'Élise'), m('1', 'yann', true)], [], []);
    expect(sections.map((s) => [s.title, s.members.map((x) => x.userId)])).toEqual([['Sans rôle', ['1', '3', '2']]]);
  });
  it('groups members under their first role by position', () => {
    const roles = [{ id: 5, name: 'membre', color: '', emoji: null, permissions: 3, isDefault: true, position: 3 }, { id: 4, name: 'owner', color: '', emoji: null, permissions: 255, isDefault: false, position: 0 }];
    const sections = memberSections([m('1', 'a', true), m('2', 'b'), m('3', 'c')], roles, [{ userId: '1', roleId: 5 }, { userId: '1', roleId: 4 }, { userId: '2', roleId: 5 }]);
    expect(sections.map((s) => [s.title, s.members.map((x) => x.userId)])).toEqual([['owner', ['1']], ['membre', ['2']], ['Sans rôle', ['3']]]);
  });
  it('counts an invitation batch with one failure as a warning', () => {
    expect(inviteBatchToast(2, 1)).toEqual({ title: '2 invitations envoyées', description: '1 échec(s)', variant: 'warning' });
    expect(inviteBatchToast(1, 0).title).toBe('1 invitation envoyée');
    expect(inviteBatchToast(0, 3).title).toBe('Aucune invitation envoyée');
  });
});

describe('bracket', () => {
  const rows = [
    { id: 11, round: 1, slot: 1, player_a: 7, player_a_pseudo: 'c', player_b: null, player_b_pseudo: null, winner_id: 7 },
    { id: 10, round: 1, slot: 0, player_a: 5, player_a_pseudo: 'a', player_b: 6, player_b_pseudo: 'b', winner_id: 6 },
    { id: 12, round: 2, slot: 0, player_a: 6, player_a_pseudo: 'b', player_b: 7, player_b_pseudo: 'c', winner_id: null },
  ].map(matchFromRow);
  it('orders rounds and slots, and names the champion once the final is decided', () => {
    expect(bracketRounds(rows).map((r) => [r.round, r.matches.map((x) => x.id)])).toEqual([[1, [10, 11]], [2, [12]]]);
    expect(champion(rows)).toBeNull();
    expect(champion([...rows.slice(0, 2), { ...rows[2], winnerId: '7' }])).toEqual({ userId: '7', pseudo: 'c' });
  });
});

describe('invitation watcher sets', () => {
  it('announces an invitation once and never one that was ignored', () => {
    const store = memoryStorage();
    store.setItem(IGNORED_KEY, JSON.stringify([3, 'x']));
    const inv = (id: number) => ({ id, partyId: 1, partyTitle: 't', partyCode: '', fromPseudo: 'p' });
    expect(takeFresh([inv(1), inv(3)], store).map((i) => i.id)).toEqual([1]);
    expect(takeFresh([inv(1), inv(2)], store).map((i) => i.id)).toEqual([2]);
    store.setItem('qu3nzo:party-invites:seen', 'not json');
    expect(takeFresh([inv(1)], store).map((i) => i.id)).toEqual([1]);
  });
});
