import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePermissionsStore, type StaffRole } from '../../../accounts';
import { installBridgeDouble, type BridgeDouble } from '../../../shell/bridge/double';
import { initI18n } from '../../../shell/i18n';
import { useAuthStore } from '../../../shell/stores/auth';
import { useToastStore } from '../../../shell/stores/toast';
import { SECTIONS } from '../sectionMap';
import { useActionLog } from '../stores';
import { useAdminUsersStore } from '../usersStore';
import { UsersSection } from './Users';

const section = SECTIONS[0];
const row = (id: number, pseudo: string, over: Record<string, unknown> = {}) => ({
  id: `u-${id}`, pseudo, email: `${pseudo}@x.fr`, tier: 'normal', comped: false, verified: false, staff_role: null, status: 'active',
  has_pending_verification: false, country: null, joined_at: 1_000, last_seen_at: Date.now() - id * 60_000, flags_count: 0, ban_reason: null,
  trust_score: 50, ban_until: null, ban_is_staff: false, ip_distinct_count: 0, last_ip_masked: null, app_version: null, city: null, ...over,
});
let bridge: BridgeDouble;
const as = (role: StaffRole) => usePermissionsStore.setState({ staffRole: role });
const toasts = () => useToastStore.getState().toasts.map((t) => [t.title, t.description]);
const open = async (id: string) => {
  fireEvent.click(await screen.findByTestId(`admin-user-${id}-manage`));
  return screen.findByTestId(`admin-user-dialog-${id}`);
};

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  localStorage.clear();
  useToastStore.getState().actions.reset();
  useActionLog.setState({ entries: [] });
  useAdminUsersStore.setState({ users: [], error: null, loadError: null, loading: false });
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'Zed', nickname: 'Zed' }, status: 'connected' });
  bridge = installBridgeDouble().handle('admin_list_sanctions', () => []);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useAuthStore.setState({ token: null, user: null, status: 'idle' });
  usePermissionsStore.setState({ staffRole: null });
});

describe('users list', () => {
  it('shows a repeated row once and "Gérer" only where the actor has authority', async () => {
    as('moderation');
    bridge.handle('admin_list_users', () => [
      row(7, 'Zed', { staff_role: 'moderation' }),
      row(2, 'ana'),
      row(2, 'ana-copy'),
      row(3, 'modo', { staff_role: 'moderation' }),
      row(4, 'chef', { staff_role: 'admin' }),
    ]);
    render(<UsersSection section={section} />);
    await screen.findByTestId('admin-user-u-2');
    expect(document.querySelectorAll('[data-testid="admin-user-u-2"]')).toHaveLength(1);
    expect(screen.queryByText('ana-copy')).toBeNull();
    expect(screen.getByText('Total · 4')).toBeTruthy();
    const manageable = [...document.querySelectorAll('[data-testid$="-manage"]')].map((b) => b.getAttribute('data-testid'));
    expect(manageable.sort()).toEqual(['admin-user-u-2-manage', 'admin-user-u-7-manage']);
    expect(within(screen.getByTestId('admin-user-u-4')).getByLabelText("Vous n'avez pas l'autorité pour gérer ce compte")).toBeTruthy();
  });

  it.each([
    ['an error', (b: BridgeDouble) => b.fail('admin_list_users', 'admin_list_users SELECT: boom'), 'Erreur de chargement'],
    ['an empty table', (b: BridgeDouble) => b.handle('admin_list_users', () => []), 'Aucun compte pour l’instant.'],
  ])('tells %s', async (_name, setUp, text) => {
    as('admin');
    setUp(bridge);
    render(<UsersSection section={section} />);
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it('searches pseudo and e-mail and says when nothing matches', async () => {
    as('admin');
    bridge.handle('admin_list_users', () => [row(1, 'ana'), row(2, 'bob', { email: 'robert@mail.com' })]);
    render(<UsersSection section={section} />);
    await screen.findByTestId('admin-user-u-1');
    fireEvent.change(screen.getByTestId('admin-users-search'), { target: { value: 'ROBERT' } });
    expect(screen.queryByTestId('admin-user-u-1')).toBeNull();
    expect(screen.getByTestId('admin-user-u-2')).toBeTruthy();
    fireEvent.change(screen.getByTestId('admin-users-search'), { target: { value: 'zzz' } });
    expect(screen.getByText("Aucune correspondance pour ces filtres. Essaye d'élargir la recherche.")).toBeTruthy();
  });
});

describe('management dialog', () => {
  it('bans with a reason and a duration, then lifts the ban, recording both', async () => {
    as('admin');
    bridge
      .handle('admin_list_users', () => [row(2, 'ana')])
      .handle('admin_ban_user', (a) => ({ userId: 2, banned: true, banUntil: '2027-01-08T00:00:00Z', isStaffBan: true, reason: a?.reason }))
      .handle('admin_unban_user', () => ({ userId: 2, banned: false, banUntil: null, isStaffBan: false, reason: null }));
    render(<UsersSection section={section} />);
    const dialog = await open('u-2');
    fireEvent.change(within(dialog).getByTestId('admin-user-ban-reason'), { target: { value: 'Spam répété' } });
    fireEvent.change(within(dialog).getByTestId('admin-user-ban-duration'), { target: { value: '7' } });
    fireEvent.click(within(dialog).getByTestId('admin-user-ban'));
    await waitFor(() => expect(bridge.callsOf('admin_ban_user')).toEqual([{ token: 'tok', targetUserId: 2, reason: 'Spam répété', durationDays: 7 }]));
    await waitFor(() => expect(within(screen.getByTestId('admin-user-u-2')).getByText('Banni')).toBeTruthy());
    fireEvent.click(within(screen.getByTestId('admin-user-dialog-u-2')).getByTestId('admin-user-unban'));
    await waitFor(() => expect(within(screen.getByTestId('admin-user-u-2')).getByText('Actif')).toBeTruthy());
    expect(useActionLog.getState().entries.map((e) => [e.kind, e.target])).toEqual([['user_unban', 'u-2'], ['user_ban', 'u-2']]);
  });

  it('sends an empty ban reason as "Sans précision", permanent by default', async () => {
    as('admin');
    bridge.handle('admin_list_users', () => [row(2, 'ana')]).handle('admin_ban_user', () => ({ userId: 2, banned: true, banUntil: null, isStaffBan: true, reason: 'Sans précision' }));
    render(<UsersSection section={section} />);
    fireEvent.click(within(await open('u-2')).getByTestId('admin-user-ban'));
    await waitFor(() => expect(bridge.callsOf('admin_ban_user')).toEqual([{ token: 'tok', targetUserId: 2, reason: 'Sans précision', durationDays: null }]));
  });

  it('keeps the row when the server refuses, with a neutral toast and the text in the store', async () => {
    as('admin');
    bridge.handle('admin_list_users', () => [row(2, 'ana', { trust_score: 40 })]).fail('admin_set_user_trust', 'Accès refusé : staff requis.');
    render(<UsersSection section={section} />);
    const dialog = await open('u-2');
    fireEvent.click(within(dialog).getByTestId('admin-user-trust-up'));
    await waitFor(() => expect(toasts()).toEqual([['Action refusée par le serveur.', 'Accès refusé : staff requis.']]));
    expect(bridge.callsOf('admin_set_user_trust')).toEqual([{ token: 'tok', targetUserId: 2, newTrust: 50 }]);
    expect(useToastStore.getState().toasts[0].variant).toBe('default');
    expect(useAdminUsersStore.getState().users[0].trustScore).toBe(40);
    expect(useAdminUsersStore.getState().error).toBe('Accès refusé : staff requis.');
    expect(within(dialog).getByTestId('admin-user-message').textContent).toContain('Accès refusé : staff requis.');
    expect(useActionLog.getState().entries).toEqual([]);
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByTestId('admin-user-dialog-u-2')).toBeNull());
    expect(screen.queryByText('Erreur de chargement')).toBeNull();
  });

  it.each([
    [0, true, false],
    [100, false, true],
    [50, false, false],
  ])('trust %i: minus disabled %s, plus disabled %s', async (trust, minus, plus) => {
    as('admin');
    bridge.handle('admin_list_users', () => [row(2, 'ana', { trust_score: trust })]);
    render(<UsersSection section={section} />);
    const dialog = await open('u-2');
    expect((within(dialog).getByTestId('admin-user-trust-down') as HTMLButtonElement).disabled).toBe(minus);
    expect((within(dialog).getByTestId('admin-user-trust-up') as HTMLButtonElement).disabled).toBe(plus);
  });

  it('asks paid or given before making an account Official', async () => {
    as('admin');
    bridge.handle('admin_list_users', () => [row(2, 'ana')]).handle('admin_set_user_tier', () => ({ user_id: 2, tier: 'official', trust_score: 70, comped: true }));
    render(<UsersSection section={section} />);
    const dialog = await open('u-2');
    fireEvent.click(within(dialog).getByTestId('admin-user-tier-official'));
    expect(bridge.callsOf('admin_set_user_tier')).toEqual([]);
    expect(within(dialog).getByText("Cet utilisateur doit-il payer l'abonnement Officiel, ou bénéficie-t-il d'un accès offert ?")).toBeTruthy();
    fireEvent.click(within(dialog).getByText('🎁 Offert (privilégié — sans paiement)'));
    await waitFor(() => expect(bridge.callsOf('admin_set_user_tier')).toEqual([{ token: 'tok', targetUserId: 2, newTier: 'official', comped: true }]));
    await waitFor(() => expect(useAdminUsersStore.getState().users[0]).toMatchObject({ tier: 'official', comped: true, trustScore: 70 }));
    expect(useActionLog.getState().entries[0].kind).toBe('user_tier_change');
  });

  it('offers an admin the roles below his own, and sends "Membre" as null', async () => {
    as('admin');
    bridge.handle('admin_list_users', () => [row(2, 'ana', { staff_role: 'moderation' })]).handle('admin_set_staff_role', () => ({ user_id: 2, staff_role: null }));
    render(<UsersSection section={section} />);
    const select = within(await open('u-2')).getByTestId('admin-user-role') as HTMLSelectElement;
    expect([...select.options].map((o) => o.value)).toEqual(['moderation', 'none']);
    fireEvent.change(select, { target: { value: 'none' } });
    await waitFor(() => expect(bridge.callsOf('admin_set_staff_role')).toEqual([{ token: 'tok', targetUserId: 2, newRole: null }]));
    await waitFor(() => expect(useAdminUsersStore.getState().users[0].staffRole).toBe('none'));
  });

  it('enables the owner transfer only once the three confirmations match', async () => {
    as('owner');
    bridge.handle('admin_list_users', () => [row(2, 'Ana')]).handle('admin_set_staff_role', () => ({ user_id: 2, staff_role: 'owner' }));
    render(<UsersSection section={section} />);
    const dialog = await open('u-2');
    fireEvent.click(within(dialog).getByTestId('admin-user-owner-start'));
    const confirm = () => within(dialog).getByTestId('admin-user-owner-confirm') as HTMLButtonElement;
    const steps: [string, string | boolean][] = [['admin-user-owner-pseudo', 'ana'], ['admin-user-owner-phrase', 'transferer owner'], ['admin-user-owner-check', true], ['admin-user-owner-pseudo', ' Ana ']];
    for (const [id, value] of steps) {
      expect(confirm().disabled).toBe(true);
      const el = within(dialog).getByTestId(id);
      if (typeof value === 'boolean') fireEvent.click(el);
      else fireEvent.change(el, { target: { value } });
    }
    expect(confirm().disabled).toBe(false);
    fireEvent.click(confirm());
    await waitFor(() => expect(bridge.callsOf('admin_set_staff_role')).toEqual([{ token: 'tok', targetUserId: 2, newRole: 'owner' }]));
    await waitFor(() => expect(useActionLog.getState().entries[0].summary).toBe('⚠ TRANSFERT OWNER : Ana (Ana@x.fr) promu Owner'));
  });

  it('deletes after the confirmation and the row leaves the list', async () => {
    as('admin');
    bridge.handle('admin_list_users', () => [row(2, 'ana'), row(3, 'bob')]).handle('admin_delete_user', () => null);
    const ask = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    render(<UsersSection section={section} />);
    fireEvent.click(within(await open('u-2')).getByTestId('admin-user-delete'));
    await waitFor(() => expect(ask).toHaveBeenCalledWith('Supprimer définitivement ana ? Action irréversible.'));
    expect(bridge.callsOf('admin_delete_user')).toEqual([]);
    fireEvent.click(within(screen.getByTestId('admin-user-dialog-u-2')).getByTestId('admin-user-delete'));
    await waitFor(() => expect(screen.queryByTestId('admin-user-u-2')).toBeNull());
    expect(bridge.callsOf('admin_delete_user')).toEqual([{ token: 'tok', targetUserId: 2 }]);
    expect(screen.getByTestId('admin-user-u-3')).toBeTruthy();
  });

  it('refuses a sanction without a reason, then sends it with the penalty', async () => {
    as('admin');
    const sanction = (active: boolean) => ({
      id: 5, targetUserId: 2, scope: 'post', groupId: null, reason: 'Flood', trustDelta: -15, createdBy: 1, createdByIsStaff: true, createdAt: null,
      expiresAt: null, liftedAt: active ? null : '2027-01-01T00:00:00Z', liftedBy: active ? null : 1, active,
    });
    let lifted = false;
    bridge
      .handle('admin_list_users', () => [row(2, 'ana')])
      .handle('admin_sanction_user', () => sanction(true))
      .handle('admin_list_sanctions', () => (bridge.callsOf('admin_sanction_user').length ? [sanction(!lifted)] : []))
      .handle('admin_lift_sanction', () => {
        lifted = true;
        return sanction(false);
      });
    render(<UsersSection section={section} />);
    const dialog = await open('u-2');
    fireEvent.click(within(dialog).getByTestId('admin-user-sanction-apply'));
    expect(toasts()).toEqual([['Motif requis', 'Explique la raison de la sanction.']]);
    fireEvent.change(within(dialog).getByTestId('admin-user-sanction-scope'), { target: { value: 'post' } });
    fireEvent.change(within(dialog).getByLabelText('Baisse de trust'), { target: { value: '15' } });
    fireEvent.change(within(dialog).getByTestId('admin-user-sanction-reason'), { target: { value: ' Flood ' } });
    fireEvent.click(within(dialog).getByTestId('admin-user-sanction-apply'));
    await waitFor(() => expect(bridge.callsOf('admin_sanction_user')).toEqual([{ token: 'tok', targetUserId: 2, scope: 'post', groupId: null, reason: 'Flood', durationHours: 24, trustPenalty: 15 }]));
    fireEvent.click(await within(dialog).findByRole('button', { name: 'Lever' }));
    await waitFor(() => expect(bridge.callsOf('admin_lift_sanction')).toEqual([{ token: 'tok', sanctionId: 5 }]));
    expect(await within(dialog).findByText('Inactive')).toBeTruthy();
  });
});
