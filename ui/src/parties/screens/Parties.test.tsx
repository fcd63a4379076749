import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invitationRecord, memberRecord, partyRecord } from '../testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.resetModules();
});

const partyRow = (over: Record<string, unknown> = {}) => partyRecord({
  id: 42, group_id: 'G1', party_type: 'community', host_user_id: 9, host_pseudo: 'hote', host_nickname: 'Hôte', title: 'Soirée', status: 'open',
  capacity: 4, current_count: 1, visibility: 'group', public_code: 'ABCD2345', admin_user_ids: null, game_slug: null, ...over,
});

async function setUp(me = '7') {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: me, displayName: 'me', nickname: 'Me' }, status: 'connected', hydrated: true });
  b.handle('parties_global_list', () => [partyRow()])
    .handle('party_invite_inbox', () => [])
    .handle('group_party_transfer_inbox', () => [])
    .handle('group_party_join', () => null)
    .handle('group_party_members', () => [memberRecord({ user_id: 9, pseudo: 'hote', is_host: true, is_admin: true })])
    .handle('party_roles_list', () => [])
    .handle('party_role_members_list', () => [])
    .handle('party_my_permissions', () => 0)
    .handle('groups_list_my_official_games', () => []);
  return b;
}

describe('party browser', () => {
  it('keeps a party\'s title in its own direction in the list and over its screen', async () => {
    const b = await setUp();
    b.handle('group_party_get', () => partyRow())
      .handle('party_channels_list', () => [])
      .handle('party_categories_list', () => []);
    const { Parties } = await import('./Parties');
    render(<Parties />);
    const row = await screen.findByTestId('party-row', {}, { timeout: 20000 });
    expect(within(row).getByText('Soirée').classList.contains('qzn-user-text')).toBe(true);
    fireEvent.click(row);
    const title = await screen.findByTestId('party-title', {}, { timeout: 20000 });
    expect(within(title).getByText('Soirée').classList.contains('qzn-user-text')).toBe(true);
  });

  it('ignores "0", "-3" and "abc" in the join box and joins party 12', async () => {
    const b = await setUp();
    b.handle('group_party_get', (a) => partyRow({ id: a?.partyId, status: 'full' }));
    const { Parties } = await import('./Parties');
    render(<Parties />);
    await screen.findByTestId('party-row', {}, { timeout: 20000 });
    const input = screen.getByTestId('parties-join-input');
    for (const text of ['0', '-3', 'abc']) {
      fireEvent.change(input, { target: { value: text } });
      fireEvent.click(screen.getByTestId('parties-join'));
    }
    await act(async () => undefined);
    expect(b.callsOf('group_party_join')).toEqual([]);
    fireEvent.change(input, { target: { value: '12' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(b.callsOf('group_party_join')).toEqual([{ token: 'tok', partyId: 12 }]));
    expect(await screen.findByTestId('party-screen')).toBeTruthy();
  });

  it('asks to join once when the party opens after a join by number', async () => {
    const b = await setUp();
    b.handle('group_party_get', (a) => partyRow({ id: a?.partyId, status: 'open' }));
    const { Parties } = await import('./Parties');
    render(<Parties />);
    await screen.findByTestId('party-row', {}, { timeout: 20000 });
    fireEvent.change(screen.getByTestId('parties-join-input'), { target: { value: '12' } });
    fireEvent.click(screen.getByTestId('parties-join'));
    expect(await screen.findByTestId('party-screen')).toBeTruthy();
    await screen.findByTestId('party-title');
    await waitFor(() => expect(b.callsOf('party_my_permissions').length).toBeGreaterThan(0));
    await waitFor(() => expect(b.callsOf('group_party_members').length).toBeGreaterThan(0));
    expect(b.callsOf('group_party_join')).toEqual([{ token: 'tok', partyId: 12 }]);
  });

  it('shows why a list never read failed, never that no party is active, and lists them once calls answer again', async () => {
    const b = await setUp();
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    b.fail('parties_global_list', lost);
    const { Parties } = await import('./Parties');
    render(<Parties />);
    const failure = await screen.findByTestId('parties-failure', {}, { timeout: 20000 });
    expect(failure.textContent).toContain(lost);
    expect(screen.queryByText('Aucune partie active')).toBeNull();
    expect(screen.queryByTestId('parties-count')).toBeNull();
    b.handle('parties_global_list', () => [partyRow()]);
    // Any call of the session answering again brings the list back.
    const { invoke } = await import('../../shell/bridge');
    await invoke('party_invite_inbox', { token: 'tok' });
    await screen.findByTestId('party-row', {}, { timeout: 20000 });
    expect(screen.queryByTestId('parties-failure')).toBeNull();
    expect(screen.getByTestId('parties-count').textContent).toBe('1 active');
  });

  it('counts nothing on the type chips of a list never read, and counts them once it is', async () => {
    const b = await setUp();
    b.fail('parties_global_list', 'Connexion base de données : serveur injoignable, réessaie dans un instant.');
    const { Parties } = await import('./Parties');
    render(<Parties />);
    await screen.findByTestId('parties-failure', {}, { timeout: 20000 });
    const chips = () => within(screen.getByRole('group')).getAllByRole('button').map((c) => c.textContent!.split(' · ')[1] ?? null);
    expect(chips()).toEqual([null, null, null, null, null, null, null]);
    b.handle('parties_global_list', () => [partyRow(), partyRow({ id: 43, party_type: 'tournament' })]);
    const { invoke } = await import('../../shell/bridge');
    await invoke('party_invite_inbox', { token: 'tok' });
    await screen.findAllByTestId('party-row', {}, { timeout: 20000 });
    // All, then community, share, dedicated, local, matchmaking, tournament.
    expect(chips()).toEqual(['2', '1', '0', '0', '0', '0', '1']);
  });

  it('shows the empty state of a filter without result', async () => {
    await setUp();
    const { Parties } = await import('./Parties');
    render(<Parties />);
    await screen.findByTestId('party-row', {}, { timeout: 20000 });
    fireEvent.change(screen.getByTestId('parties-search'), { target: { value: 'zzz' } });
    expect(screen.getByText('Aucun résultat')).toBeTruthy();
    fireEvent.change(screen.getByTestId('parties-search'), { target: { value: 'abcd2345' } });
    expect(screen.getAllByTestId('party-row')).toHaveLength(1);
  });

  it('starts from the list the feed cached (the server\'s rows) and searches it by code', async () => {
    const b = await setUp();
    let answer!: (rows: unknown) => void;
    b.handle('parties_global_list', () => new Promise((ok) => { answer = ok; }));
    const { write } = await import('../../shell/swrCache');
    write('parties:global:tok', [partyRow({ id: 7, title: 'Du fil', public_code: 'FEED2345' })]);
    const { Parties } = await import('./Parties');
    render(<Parties />);
    expect((await screen.findByTestId('party-row', {}, { timeout: 20000 })).getAttribute('data-party-id')).toBe('7');
    fireEvent.change(screen.getByTestId('parties-search'), { target: { value: 'feed2345' } });
    expect(screen.getAllByTestId('party-row')).toHaveLength(1);
    await act(async () => answer([partyRow()]));
    fireEvent.change(screen.getByTestId('parties-search'), { target: { value: 'abcd2345' } });
    await waitFor(() => expect(screen.getAllByTestId('party-row')[0].getAttribute('data-party-id')).toBe('42'));
  });
});

describe('party screen', () => {
  it('does not join a full party, joins an open one once, and hides what a mask of 0 does not allow', async () => {
    const b = await setUp();
    b.handle('group_party_get', () => partyRow({ status: 'full' }));
    const { PartyScreen } = await import('../PartyScreen');
    const first = render(<PartyScreen partyId={42} onClose={() => undefined} />);
    await screen.findByTestId('party-title', {}, { timeout: 20000 });
    await waitFor(() => expect(b.callsOf('party_my_permissions').length).toBeGreaterThan(0));
    expect(b.callsOf('group_party_join')).toEqual([]);
    expect(screen.queryByText('Inviter')).toBeNull();
    expect(screen.queryByText('Administration')).toBeNull();
    expect(screen.getByText('Quitter')).toBeTruthy();
    first.unmount();

    b.handle('group_party_get', () => partyRow({ status: 'open' }));
    render(<PartyScreen partyId={42} onClose={() => undefined} />);
    await screen.findByTestId('party-title');
    await waitFor(() => expect(b.callsOf('group_party_join')).toHaveLength(1));
    const members = await screen.findByTestId('party-members');
    await within(members).findByTestId('party-crown');
  });

  it('gives the host no "Quitter" and closes only on FERMER in capitals', async () => {
    const b = await setUp('9');
    b.handle('group_party_get', () => partyRow({ status: 'full' })).handle('party_my_permissions', () => 255).handle('group_party_close', () => null);
    const { PartyScreen } = await import('../PartyScreen');
    render(<PartyScreen partyId={42} onClose={() => undefined} />);
    fireEvent.click(await screen.findByText('Administration', {}, { timeout: 20000 }));
    expect(screen.queryByText('Quitter')).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: 'Owner' }));
    fireEvent.click(await screen.findByTestId('party-close'));
    fireEvent.change(screen.getByTestId('party-close-input'), { target: { value: 'fermer' } });
    fireEvent.keyDown(screen.getByTestId('party-close-input'), { key: 'Enter' });
    expect((screen.getByTestId('party-close-confirm') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => undefined);
    expect(b.callsOf('group_party_close')).toEqual([]);
    fireEvent.change(screen.getByTestId('party-close-input'), { target: { value: 'FERMER' } });
    fireEvent.click(screen.getByTestId('party-close-confirm'));
    await waitFor(() => expect(b.callsOf('group_party_close')).toEqual([{ token: 'tok', partyId: 42 }]));
  });
});

describe('invitation watcher', () => {
  it('announces an invitation once; ignoring keeps it quiet, refusing tells the back end', async () => {
    const b = await setUp();
    b.handle('party_invite_inbox', () => [invitationRecord({ id: 5, party_id: 42, party_title: 'Soirée', party_code: 'ABCD2345', from_pseudo: 'hote' }), invitationRecord({ id: 6, party_id: 43, party_title: 'Raid', from_pseudo: 'mira' })])
      .handle('party_invite_respond', () => null);
    const { Toaster } = await import('../../app/Toaster');
    const { PartyInviteWatcher } = await import('../InviteWatcher');
    render(<><Toaster /><PartyInviteWatcher /></>);
    const first = await screen.findByText('Invitation à « Soirée »', {}, { timeout: 20000 });
    const toast = (el: HTMLElement) => el.closest('[role="status"], [role="alert"], .qzn-toast') as HTMLElement;
    fireEvent.click(within(toast(first)).getByText('Ignorer'));
    const second = await screen.findByText('Invitation à « Raid »');
    fireEvent.click(within(toast(second)).getByText('Refuser'));
    await waitFor(() => expect(b.callsOf('party_invite_respond')).toEqual([{ token: 'tok', invitationId: 6, accept: false }]));
    expect(JSON.parse(sessionStorage.getItem('qu3nzo:party-invites:ignored') ?? '[]')).toEqual([5]);
    expect(JSON.parse(sessionStorage.getItem('qu3nzo:party-invites:seen') ?? '[]')).toEqual([5, 6]);
  });

  it('answers an invitation whose party is gone with one outcome, in the window\'s language, and offers it no more', async () => {
    const b = await setUp();
    const { default: i18next } = await import('i18next');
    await i18next.changeLanguage('en');
    try {
      b.handle('party_invite_inbox', () => [invitationRecord({ id: 5, party_id: 42, party_title: 'Soirée', from_pseudo: 'hote' })])
        .fail('party_invite_respond', 'Invitation introuvable.');
      const { Toaster } = await import('../../app/Toaster');
      const { PartyInviteWatcher } = await import('../InviteWatcher');
      const { PartyInboxes } = await import('../Inboxes');
      const { useToastStore } = await import('../../shell/stores/toast');
      render(<><Toaster /><PartyInviteWatcher /><PartyInboxes reloadKey={0} active onOpen={() => undefined} /></>);
      const offer = await screen.findByText('Invitation to “Soirée”', {}, { timeout: 20000 });
      await screen.findByTestId('party-invite-inbox');
      const toast = offer.closest('.qzn-toast') as HTMLElement;
      fireEvent.click(within(toast).getByText('Accept'));
      await waitFor(() => expect(useToastStore.getState().toasts.map((x) => [x.title, x.description])).toEqual([['Failed', 'This party no longer exists: the invitation was withdrawn.']]));
      // The browser's inbox offers it no more.
      await waitFor(() => expect(screen.queryByTestId('party-invite-inbox')).toBeNull());
      expect(b.callsOf('party_invite_respond')).toHaveLength(1);
    } finally {
      await i18next.changeLanguage('fr');
    }
  });

  it('withdraws the toast of an invitation answered in the inbox, and both offers of one that leaves the inbox', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const b = await setUp();
      const rows = [invitationRecord({ id: 5, party_id: 42, party_title: 'Soirée', from_pseudo: 'hote' }), invitationRecord({ id: 6, party_id: 43, party_title: 'Raid', from_pseudo: 'mira' })];
      let inbox = rows;
      b.handle('party_invite_inbox', () => inbox).handle('party_invite_respond', () => null);
      const { Toaster } = await import('../../app/Toaster');
      const { PartyInviteWatcher } = await import('../InviteWatcher');
      const { PartyInboxes } = await import('../Inboxes');
      const { useToastStore } = await import('../../shell/stores/toast');
      const offers = () => useToastStore.getState().toasts.map((x) => x.title).filter((title) => title.startsWith('Invitation à'));
      render(<><Toaster /><PartyInviteWatcher /><PartyInboxes reloadKey={0} active onOpen={() => undefined} /></>);
      await waitFor(() => expect(offers()).toEqual(['Invitation à « Soirée »', 'Invitation à « Raid »']), { timeout: 20000 });
      const list = await screen.findByTestId('party-invite-inbox');
      const item = list.querySelector('[data-invitation-id="5"]') as HTMLElement;
      fireEvent.click(within(item).getByText('Accepter'));
      await waitFor(() => expect(offers()).toEqual(['Invitation à « Raid »']));
      expect(b.callsOf('party_invite_respond')).toEqual([{ token: 'tok', invitationId: 5, accept: true }]);
      // The party of the other one is deleted: its invitation leaves the inbox.
      inbox = [];
      await act(async () => {
        await vi.advanceTimersByTimeAsync(10000);
      });
      await waitFor(() => expect(offers()).toEqual([]));
      await waitFor(() => expect(screen.queryByTestId('party-invite-inbox')).toBeNull());
      expect(b.callsOf('party_invite_respond')).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
