import { describe, expect, it } from 'vitest';
import { baseRoleOf, hasGroupPermission, isActionable } from './permissions';

describe('group permission model', () => {
  it('reads the base role from role names', () => {
    expect(baseRoleOf(['member', 'moderator', 'Veilleur'])).toBe('moderator');
    expect(baseRoleOf(['Veilleur'])).toBe('member');
    expect(baseRoleOf([])).toBe('member');
  });

  it('checks the cached list first, then role defaults, then the fallback', () => {
    const cases: [string, Parameters<typeof hasGroupPermission>, boolean][] = [
      ['no group', [null, '1', [], ['owner'], 'manage_guild', false], false],
      ['no user, permissive', ['G', null, [], [], 'manage_guild'], true],
      ['cached list without the key denies an admin', ['G', '1', ['send_messages'], ['admin'], 'manage_roles'], false],
      ['cached custom key grants a member', ['G', '1', ['send_messages', 'manage_guild'], ['member'], 'manage_guild', false], true],
      ['moderator defaults kick', ['G', '1', [], ['moderator'], 'kick_members'], true],
      ['member defaults do not ban', ['G', '1', [], ['member'], 'ban_members'], false],
      ['empty roles, strict fallback', ['G', '1', [], [], 'manage_guild', false], false],
      ['empty roles, permissive fallback', ['G', '1', null, [], 'manage_guild'], true],
    ];
    for (const [name, args, expected] of cases) expect(hasGroupPermission(...args), name).toBe(expected);
  });

  it('lets a caller act only on strictly lower ranks, never the owner nor oneself', () => {
    expect(isActionable('moderator', 'member', false)).toBe(true);
    expect(isActionable('moderator', 'moderator', false)).toBe(false);
    expect(isActionable('owner', 'owner', false)).toBe(false);
    expect(isActionable('owner', 'admin', true)).toBe(false);
  });
});
