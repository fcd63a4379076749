import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { groupParty } from '../testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const role = (id: number, name: string, permissions: number, position: number, isDefault = false) =>
  ({ id, party_id: 1, name, color: '', permissions, position, is_default: isDefault, emoji: null });

async function setUp(update: (a: Record<string, unknown> | undefined) => unknown) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '5', displayName: 'cinq', nickname: 'Cinq' }, status: 'connected', hydrated: true });
  b.handle('party_roles_list', () => [role(1, 'owner', 255, 0), role(2, 'admin', 31, 1), role(4, 'membre', 3, 3, true)])
    .handle('party_role_update', update);
  const { partyFromRow } = await import('../logic');
  const { RolesTab } = await import('./RolesTab');
  const party = partyFromRow(groupParty({ id: 1, title: 'Soirée', party_type: 'community', status: 'open', visibility: 'group', public_code: 'AB12CD34', host_user_id: 5 }));
  render(<RolesTab party={party} />);
  await screen.findAllByTestId('party-role', {}, { timeout: 20000 });
  return b;
}

// The starting roles are stored under the server's names and shown by their labels.
const SHOWN: Record<string, string> = { owner: 'Propriétaire', admin: 'Admin', membre: 'Membre' };
const box = (roleName: string, label: string) => {
  const row = screen.getAllByTestId('party-role').find((r) => r.dataset.roleName === roleName)!;
  return within(row).getByLabelText(`${label} — ${SHOWN[roleName] ?? roleName}`) as HTMLInputElement;
};

describe('party roles tab', () => {
  it('refuses unticking ADMIN on the host role without a call', async () => {
    const b = await setUp(() => null);
    expect(screen.getByText('Rôles & permissions (3)')).toBeTruthy();
    expect(screen.getAllByTestId('party-role').map((r) => r.querySelector('b')?.textContent)).toEqual(['Propriétaire', 'Admin', 'Membre']);
    fireEvent.click(box('owner', 'ADMIN'));
    expect(box('owner', 'ADMIN').checked).toBe(true);
    expect(b.callsOf('party_role_update')).toEqual([]);
    // The default and host roles offer no deletion.
    expect(screen.getAllByTestId('party-role-delete')).toHaveLength(1);
  });

  it('shows a flipped bit at once, sends only the permissions, and puts it back when refused', async () => {
    const b = await setUp((a) => {
      if (a?.permissions === 31 + 64) throw new Error('Permission refusée pour cette action.');
      return null;
    });
    fireEvent.click(box('admin', 'Gérer serveur'));
    expect(box('admin', 'Gérer serveur').checked).toBe(true);
    await waitFor(() => expect(box('admin', 'Gérer serveur').checked).toBe(false));
    expect(b.callsOf('party_role_update')).toEqual([{ token: 'tok', roleId: 2, name: null, color: null, permissions: 95, emoji: null }]);
    fireEvent.click(box('membre', 'Kick'));
    await waitFor(() => expect(b.callsOf('party_role_update')).toHaveLength(2));
    expect(box('membre', 'Kick').checked).toBe(true);
  });
});
