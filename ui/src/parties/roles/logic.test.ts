import { describe, expect, it } from 'vitest';
import { capsFromRow, isDeletable, PERM_BITS, rankText, restrictedCaps, toggledCaps, toggledMask } from './logic';

describe('role bits', () => {
  it('lists the bits in the editor order', () => {
    expect(PERM_BITS.map((b) => b.label)).toEqual(['ADMIN', 'Gérer rôles', 'Gérer channels', 'Gérer serveur', 'Voir console', 'Kick', 'Écrire', 'Parler']);
  });
  it.each([
    ['owner', 255, 32, null],
    ['host', 32, 32, null],
    ['owner', 255, 8, 247],
    ['admin', 63, 32, 31],
    ['membre', 3, 32, 35],
  ])('%s with mask %i flipping %i gives %j', (name, permissions, bit, out) => {
    expect(toggledMask({ name, permissions }, bit)).toBe(out);
  });
  it('protects the host role and the default role from deletion', () => {
    expect(isDeletable({ name: 'owner', isDefault: false })).toBe(false);
    expect(isDeletable({ name: 'membre', isDefault: true })).toBe(false);
    expect(isDeletable({ name: 'admin', isDefault: false })).toBe(true);
  });
});

describe('channel capabilities', () => {
  it('flips one capability of one role and marks the reserved columns', () => {
    const once = toggledCaps([], 4, 'can_send');
    expect(once).toEqual([{ roleId: 4, can_view: false, can_send: true, can_voice: false, can_stream: false }]);
    expect([...restrictedCaps(once)]).toEqual(['can_send']);
    expect(restrictedCaps(toggledCaps(once, 4, 'can_send')).size).toBe(0);
  });
  it('allows what a failed or partial read does not refuse', () => {
    expect(capsFromRow(null)).toEqual({ can_view: true, can_send: true, can_voice: true, can_stream: true });
    expect(capsFromRow({ can_view: true, can_send: false })).toMatchObject({ can_send: false, can_voice: true });
  });
});

describe('rank badge', () => {
  it.each([
    [{ rank: 'admin', customLabel: null }, 'Admin'],
    [{ rank: 'mod', customLabel: null }, 'Mod'],
    [{ rank: 'member', customLabel: null }, 'Membre'],
    [{ rank: 'custom', customLabel: 'Capitaine' }, 'Capitaine'],
    [{ rank: 'custom', customLabel: '  ' }, 'Custom'],
  ])('%j reads %s', (rank, text) => expect(rankText(rank)).toBe(text));
});
