import { describe, expect, it } from 'vitest';
import type { AdminGroupRecord } from '../api';
import { groupCounters, mapGroup, policyCheck } from './groups';

const record = (extra: Partial<AdminGroupRecord>): AdminGroupRecord => ({
  id: 'g', name: '', slug: '', ownerId: '0', ownerPseudo: '', visibility: 'private', category: 'other', description: '', membersCount: 0,
  flagsCount: 0, createdAt: 0, trustScore: 0, isOfficial: false, staff: [], ...extra,
});

describe('group mapping', () => {
  it('falls back on unknown values', () => {
    const g = mapGroup(record({ id: 'g1', visibility: 'PUBLIC', category: 'guild', staff: [{ id: 'u-2', pseudo: '', role: 'moderator', since: 0, trustScore: 50 }] }));
    expect(g).toMatchObject({ visibility: 'private', category: 'other', isOfficial: false, membersCount: 0 });
    expect(g.staff).toEqual([{ id: 'u-2', pseudo: '', role: 'mod', since: 0, trustScore: 50 }]);
  });

  it('counts public, private and flagged groups', () => {
    const list = [mapGroup(record({ visibility: 'public', flagsCount: 5 })), mapGroup(record({ visibility: 'private', flagsCount: 4 })), mapGroup(record({ visibility: 'public' }))];
    expect(groupCounters(list)).toEqual({ total: 3, public: 2, private: 1, flagged: 1 });
  });
});

describe('local policy check', () => {
  it.each([
    ['Casino Royal', 'des jetons', 'community', { kind: 'match', reason: 'gambling' }],
    ['Les Loups', 'Contenu NSFW assumé pour adultes', 'crew', { kind: 'match', reason: 'adult' }],
    ['Aimbot Club', 'on partage nos configs depuis 2019', 'esports', { kind: 'match', reason: 'cheating' }],
    ['Shop', 'Revente de clés Steam, prix bas garantis', 'community', { kind: 'match', reason: 'keyResale' }],
    ['Chill', 'Weed et jeux vidéo le dimanche soir', 'crew', { kind: 'match', reason: 'substances' }],
    ['Hackathon', 'Un studio de jeux indépendants lyonnais', 'studio', { kind: 'ok' }],
    ['Divers', 'court', 'other', { kind: 'ambiguous' }],
    ['Divers', 'une description assez longue ici', 'other', { kind: 'ok' }],
    ['Divers', 'court', 'crew', { kind: 'ok' }],
  ])('%s / %s', (name, description, category, verdict) => {
    expect(policyCheck({ name, description, category: category as 'other' })).toEqual(verdict);
  });
});
