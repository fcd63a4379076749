import { describe, expect, it } from 'vitest';
import { partyFromRow } from '../logic';
import { groupParty } from '../testing';
import { gameChips, playAction, playSections } from './logic';

const party = (over: Parameters<typeof groupParty>[0] = {}) =>
  partyFromRow(groupParty({ id: 5, title: 'Soirée', party_type: 'community', status: 'open', visibility: 'public', capacity: 4, current_count: 1, host_user_id: 9, ...over }));

describe('"Jouer" cards', () => {
  it.each([
    ['the host opens his party, even full', { host_user_id: 7, status: 'full', current_count: 4 }, 'open'],
    ['a party at capacity is full', { current_count: 4 }, 'full'],
    ['a party marked full', { status: 'full', current_count: 1 }, 'full'],
    ['a closed party', { status: 'closed' }, 'closed'],
    ['an ended party', { status: 'ended' }, 'closed'],
    ['an open party with room', {}, 'join'],
    ['an unlimited party', { capacity: null, current_count: 40 }, 'join'],
  ])('%s', (_name, over, action) => {
    expect(playAction(party(over), '7')).toBe(action);
  });
  it('signed out, nobody is the host', () => {
    expect(playAction(party({ host_user_id: 7 }), null)).toBe('join');
  });
  it('lists the game chips sorted after "Tous", and splits group parties from public ones', () => {
    const list = [party({ id: 1, game_slug: 'rust' }), party({ id: 2, game_group_name: 'Counter-Strike 2', game_slug: 'cs2', visibility: 'group' }), party({ id: 3 })];
    expect(gameChips(list)).toEqual(['Tous', 'Counter-Strike 2', 'rust']);
    const all = playSections(list, 'Tous');
    expect([all.mine.map((p) => p.id), all.open.map((p) => p.id)]).toEqual([[2], [1, 3]]);
    expect(playSections(list, 'rust').open.map((p) => p.id)).toEqual([1]);
  });
});
