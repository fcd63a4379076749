import { describe, expect, it } from 'vitest';
import { settleSection, visibleSections, type SectionInputs } from './sections';

const base: SectionInputs = { partyType: 'dedicated', isAdmin: false, isHost: false, gameSlug: null, game: 'cs2', mapDetected: false };

describe('server sections', () => {
  it.each<[Partial<SectionInputs>, string[]]>([
    [{}, ['stats', 'players']],
    [{ game: 'other' }, ['players']],
    [{ isAdmin: true, game: 'other' }, ['rcon', 'config', 'players', 'ftp']],
    [{ isAdmin: true, isHost: true, partyType: 'dedicated_local', game: 'other' }, ['rcon', 'config', 'players', 'folder', 'install']],
    [{ gameSlug: 'etlegacy', game: 'etlegacy' }, ['players', 'live']],
    [{ gameSlug: 'wolfenstein', game: 'other' }, ['players', 'live']],
    [{ gameSlug: 'other', game: 'etlegacy' }, ['players', 'live']],
    [{ gameSlug: 'minecraft-java', game: 'minecraft' }, ['stats', 'players', 'mods']],
    [{ mapDetected: true, game: 'rust' }, ['players', 'map']],
  ])('shows %o as %o', (over, want) => expect(visibleSections({ ...base, ...over })).toEqual(want));

  it('keeps the selected section while visible, else falls back to the first', () => {
    expect(settleSection('ftp', ['rcon', 'players', 'ftp'])).toBe('ftp');
    expect(settleSection('ftp', ['players'])).toBe('players');
    expect(settleSection(null, ['rcon', 'players'])).toBe('rcon');
    expect(settleSection('rcon', [])).toBeNull();
  });
});
