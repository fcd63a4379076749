// The members admin tab against the bridge double: a list whose read failed
// says why, never that it holds none, and is read once calls answer again.
import { act, cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { memberWithRoles } from '../testing';
import { useGroupsStore, type GroupSummary } from '../stores/groups';
import { MembersAdmin } from './MembersAdmin';

let b: BridgeDouble;
const group: GroupSummary = { id: 'g1', name: 'Crew', iconUrl: null, ownerId: '7', bannerUrl: null, themeAccent: null, isOfficial: false, themeConfig: null, homeConfig: null, kind: 'community' };
const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
const members = () => [
  memberWithRoles({ user_id: '7', pseudo: 'kai', base_role: 'owner' }),
  memberWithRoles({ user_id: '8', pseudo: 'mira' }),
];
const bans = () => [{ user_id: '9', pseudo: 'zed', avatar_url: null, reason: 'spam', banned_by_pseudo: 'kai', banned_at: null, expires_at: null }];

beforeEach(() => {
  initI18n();
  b = installBridgeDouble();
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
  useGroupsStore.getState().actions.setGroups([group]);
  useGroupsStore.getState().actions.setPermissions('g1', ['ban_members', 'kick_members', 'manage_roles']);
  b.handle('group_members_with_roles', members).handle('group_bans_list', bans).handle('friends_list', () => []);
});
afterEach(cleanup);

describe('members admin', () => {
  it.each([
    { list: 'members', failing: 'group_members_with_roles', said: `Lecture impossible${lost}`, empty: '0 membre', shown: '@mira' },
    { list: 'bans', failing: 'group_bans_list', said: `Lecture impossible · ${lost}`, empty: 'Aucun membre banni.', shown: 'zed ·' },
  ])('says why the $list never read could not be, never that there are none, and lists them once calls answer again', async ({ failing, said, empty, shown }) => {
    b.fail(failing, lost);
    render(<MembersAdmin group={group} />);
    expect((await screen.findByRole('alert', {}, { timeout: 20000 })).textContent).toBe(said);
    expect(screen.queryByText(empty)).toBeNull();
    expect(screen.queryByText('Chargement…')).toBeNull();
    b.handle(failing, failing === 'group_bans_list' ? bans : members);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    await screen.findByText(shown, { exact: false }, { timeout: 20000 });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(within(screen.getByTestId('admin-members')).getAllByTestId('admin-member-row')).toHaveLength(2);
  });
});
