import { describe, expect, it } from 'vitest';
import { parseAuditFilter } from './audit';

describe('audit filters', () => {
  it.each([
    ['nothing set', { action: '', actorId: '', targetUser: '' }, { ok: true, filter: { action: null, actorId: null, targetUser: null, limit: 100 } }],
    ['all set, blanks trimmed', { action: ' ban_user ', actorId: ' 12 ', targetUser: '-3' }, { ok: true, filter: { action: 'ban_user', actorId: 12, targetUser: -3, limit: 100 } }],
    ['actor with letters', { action: '', actorId: '12a', targetUser: 'x' }, { ok: false, error: 'actorNotInt' }],
    ['actor fraction', { action: '', actorId: '1.5', targetUser: '' }, { ok: false, error: 'actorNotInt' }],
    ['actor beyond 32 bits', { action: '', actorId: '99999999999', targetUser: '' }, { ok: false, error: 'actorNotInt' }],
    ['target with letters', { action: '', actorId: '4', targetUser: '12a' }, { ok: false, error: 'targetNotInt' }],
    ['target with a plus sign', { action: '', actorId: '', targetUser: '+7' }, { ok: false, error: 'targetNotInt' }],
  ])('%s', (_name, form, expected) => {
    expect(parseAuditFilter(form)).toEqual(expected);
  });
});
