import { describe, expect, it } from 'vitest';
import { achievementState, fnv1a, GAME_ACHIEVEMENTS } from './achievements';
import type { RelationView } from '../../generated/social.records';
import { contentGate, relationFromRow } from './gate';

describe('per-game achievements', () => {
  it('hashes with 32-bit FNV-1a', () => {
    expect(fnv1a('')).toBe(2166136261);
    expect(fnv1a('a')).toBe(0xe40c292c);
    expect(fnv1a('foobar')).toBe(0xbf9cf968);
  });

  it('derives the same state for the same user and achievement, within the rules', () => {
    const now = Date.UTC(2026, 0, 1);
    for (const a of GAME_ACHIEVEMENTS) {
      const first = achievementState('42', a, now);
      expect(achievementState('42', a, now)).toEqual(first);
      if (first.earned) {
        const days = (now - first.earnedAt) / 86_400_000;
        expect(Number.isInteger(days) && days >= 0 && days < 180).toBe(true);
      } else {
        expect(first.progress).toBeGreaterThanOrEqual(0);
        expect(first.progress).toBeLessThanOrEqual(0.95);
      }
    }
    // Common achievements are earned more often than legendary ones over many users.
    const share = (rarity: string) => {
      let earned = 0;
      let total = 0;
      for (let u = 1; u <= 300; u++) for (const a of GAME_ACHIEVEMENTS.filter((x) => x.rarity === rarity)) {
        total++;
        if (achievementState(String(u), a, now).earned) earned++;
      }
      return earned / total;
    };
    expect(share('common')).toBeGreaterThan(0.5);
    expect(share('legendary')).toBeLessThan(0.1);
  });
});

describe('profile content gate', () => {
  const row = (over: Partial<RelationView>) =>
    relationFromRow({
      isSelf: false, friendStatus: 'none', isFollowing: false, isFollowedBy: false, followersCount: 0, followingCount: 0, profileVisibility: 'public',
      showOnlineStatus: true, allowViewContent: false, ...over,
    });
  it.each([
    ['own profile', true, null, null],
    ['allowed', false, row({ allowViewContent: true }), null],
    ['blocked', false, row({ friendStatus: 'blocked' }), 'Relation bloquée'],
    ['private', false, row({ profileVisibility: 'private' }), 'Profil privé'],
    ['friends only', false, row({ profileVisibility: 'friends' }), 'Profil réservé aux amis'],
    ['no relation', false, null, 'Profil réservé aux amis'],
  ])('%s', (_name, isSelf, relation, title) => {
    const gate = contentGate(isSelf as boolean, relation, 'Lune');
    expect(gate?.title ?? null).toBe(title);
  });

  it('reads a friendship or visibility it does not know as none and public', () => {
    expect(row({ friendStatus: 'weird', profileVisibility: 'x', followersCount: 4 })).toMatchObject({ friendStatus: 'none', profileVisibility: 'public', followersCount: 4 });
    expect(row({ friendStatus: 'pending_in', profileVisibility: 'friends' })).toMatchObject({ friendStatus: 'pending_in', profileVisibility: 'friends' });
  });
});
