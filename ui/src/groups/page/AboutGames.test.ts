import { describe, expect, it } from 'vitest';
import { CATALOGUE_SHOWN, catalogueChoices, managesGames } from './AboutGames';

describe('the games of the About section', () => {
  const catalogue = [
    { slug: 'valorant', display_name: 'Valorant', group_id: 'A' },
    { slug: 'star-drift', display_name: 'Star Drift', group_id: 'B' },
    { slug: '', display_name: 'Sans slug', group_id: 'C' },
  ];

  it('offers the catalogue, searched by name or slug, already listed games taken', () => {
    expect(catalogueChoices(catalogue, [{ game: 'Valorant' }], '')).toEqual([
      { slug: 'valorant', name: 'Valorant', taken: true },
      { slug: 'star-drift', name: 'Star Drift', taken: false },
    ]);
    expect(catalogueChoices(catalogue, [], ' DRIFT ').map((c) => c.slug)).toEqual(['star-drift']);
    const many = Array.from({ length: 120 }, (_, i) => ({ slug: `g${i}`, display_name: `G${i}` }));
    expect(catalogueChoices(many, [], '')).toHaveLength(CATALOGUE_SHOWN);
  });

  it('lets the owner, admins and platform admins change the games', () => {
    const cases: [unknown, string | null, string, boolean][] = [
      ['owner', null, 'normal', true],
      ['admin', null, 'normal', true],
      ['moderator', null, 'normal', false],
      ['guest', 'moderation', 'official', false],
      ['guest', 'admin', 'normal', true],
      [undefined, null, 'owner', true],
    ];
    for (const [role, staff, tier, allowed] of cases) expect(managesGames(role, staff, tier)).toBe(allowed);
  });
});
