import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forumTopic, groupAbout, groupSummary, memberWithRoles } from '../testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const mine = [
  groupSummary({ id: 'G1', name: 'Crew Lyon', role: 'owner', member_count: 2, kind: 'community', description: 'On joue le soir' }),
  groupSummary({ id: 'G2', name: 'Les Potes', role: 'member', member_count: 5, kind: 'community' }),
];

async function setUp() {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
  b.handle('group_my_list', () => mine)
    .handle('group_browse_public', () => [groupSummary({ id: 'P1', name: 'Public Crew', role: 'guest', member_count: 9 })])
    .handle('activity_track', () => null)
    .handle('group_about', () => groupAbout({ id: 'G1', name: 'Crew Lyon', description: 'On joue le soir', privacy: 'public', group_type: 'gaming', kind: 'community', member_count: 2, admin_count: 1, channels_count: 3, forum_topics_count: 0, owner_pseudo: 'kai', created_at: '2026-01-02 10:00:00', city: 'Lyon', country: 'France' }))
    .handle('group_activity_feed', () => [{ kind: 'join', ts: new Date(Date.now() - 5 * 60_000).toISOString().replace(/\.\d+Z$/, 'Z'), actor_id: '8', actor_pseudo: 'mira', actor_avatar: null, target_id: '', target_title: null }])
    .handle('group_members_with_roles', () => [
      memberWithRoles({ user_id: '7', pseudo: 'kai', nickname: 'Kai', base_role: 'owner', status: 'online', trust_score: 80, custom_roles: [] }),
      memberWithRoles({ user_id: '8', pseudo: 'mira', nickname: 'Mira', base_role: 'member', status: 'offline', trust_score: 40, custom_roles: [] }),
    ])
    .handle('group_games_list', () => [])
    .handle('group_party_list', () => []);
  const { Groupes } = await import('./Groupes');
  const { ScreenShown } = await import('../../shell/screenShown');
  const { useGroupsStore } = await import('../stores/groups');
  const { useFriendsStore } = await import('../../social');
  // Inside the groups pane, which another screen may cover.
  const view = render(<ScreenShown shown><Groupes /></ScreenShown>);
  const paneShown = (shown: boolean) => view.rerender(<ScreenShown shown={shown}><Groupes /></ScreenShown>);
  return { b, useGroupsStore, useFriendsStore, paneShown };
}

describe('groups screen', () => {
  it('lists own groups by scope, opens one with its home, members and about', async () => {
    const { useGroupsStore, useFriendsStore } = await setUp();
    await screen.findByText('Crew Lyon', {}, { timeout: 20000 });
    expect(screen.queryByText('Les Potes')).toBeNull();
    expect(useGroupsStore.getState().groups.map((g) => g.id)).toEqual(['G1', 'G2']);
    expect(screen.getByTestId('group-page-empty').textContent).toContain('Aucun groupe sélectionné');
    fireEvent.click(screen.getByText('Crew Lyon'));
    await screen.findByTestId('gp-home');
    await screen.findByText('a rejoint le groupe');
    expect(screen.getByText('Groupe Qu3nzo')).toBeTruthy();
    // Unserved blocks show their empty state without "Voir tout".
    const forum = document.querySelector('[data-block="forum"]') as HTMLElement;
    expect(forum.textContent).toContain('Aucun sujet');
    expect(within(forum).queryByText('Voir tout')).toBeNull();
    // Live presence: an in-game friend counts as online in the sidebar heading.
    await screen.findByText('Membres — 1/2');
    act(() => useFriendsStore.getState().actions.setPresence('8', 'in-game'));
    expect(screen.getByText('Membres — 2/2')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Membres' }));
    expect((await screen.findByTestId('gp-members-count')).textContent).toBe('2/2 membre(s)');
    fireEvent.change(screen.getByLabelText('Confiance'), { target: { value: 'low' } });
    expect(screen.getByTestId('gp-members-count').textContent).toBe('1/2 membre(s)');
    fireEvent.click(screen.getByRole('tab', { name: 'À propos' }));
    expect((await screen.findByTestId('gp-about')).textContent).toContain('Lyon, France');
    fireEvent.click(screen.getByRole('tab', { name: 'Rejoints' }));
    await screen.findByText('Les Potes');
  });

  it('joins by link, keeps the dialog open on a waiting status, and sends the honeypot and script token', async () => {
    const { b, useGroupsStore } = await setUp();
    await screen.findByText('Crew Lyon', {}, { timeout: 20000 });
    b.fail('group_join', 'PENDING_APPROVAL: Ta demande a été envoyée aux admins du groupe.');
    fireEvent.click(screen.getByTestId('groups-join-open'));
    fireEvent.change(screen.getByLabelText('Code ou lien d’invitation'), { target: { value: 'https://exemple.test/i/ABCDEFGHJK' } });
    expect(screen.getByTestId('group-join-detected').textContent).toBe('Code détecté : ABCDEFGHJK');
    await act(async () => fireEvent.click(screen.getByTestId('group-join-submit')));
    expect((await screen.findByTestId('group-join-pending')).textContent).toBe('Ta demande a été envoyée aux admins du groupe.');
    const args = b.callsOf('group_join')[0]!;
    expect(args).toMatchObject({ code: 'ABCDEFGHJK', honeypot: '', token: 'tok' });
    expect(String(args.jsToken)).toMatch(/^t1:[0-9a-z]+:ABCDEFGH$/);
    expect(useGroupsStore.getState().groups.map((g) => g.id)).toEqual(['G1', 'G2']);
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('checks the creation form in order and adds the created group', async () => {
    const { b, useGroupsStore } = await setUp();
    await screen.findByText('Crew Lyon', {}, { timeout: 20000 });
    b.handle('group_create', (a) => ({ id: 'N1', name: a?.name, icon_url: null, description: null, owner_id: '7' }));
    fireEvent.click(screen.getByTestId('groups-create-open'));
    await act(async () => fireEvent.click(screen.getByTestId('group-create-submit')));
    expect(screen.getByRole('alert').textContent).toBe('Le nom du groupe est obligatoire');
    fireEvent.click(screen.getByRole('radio', { name: 'Association' }));
    fireEvent.change(screen.getByLabelText('Nom du groupe'), { target: { value: 'Asso du coin' } });
    await act(async () => fireEvent.click(screen.getByTestId('group-create-submit')));
    expect(screen.getByRole('alert').textContent).toBe('L’objet de l’association est obligatoire');
    fireEvent.click(screen.getByRole('radio', { name: 'Standard' }));
    const questEvents: unknown[] = [];
    const onQuest = (e: Event) => questEvents.push((e as CustomEvent).detail);
    window.addEventListener('qu3nzo:quest-event', onQuest);
    await act(async () => fireEvent.click(screen.getByTestId('group-create-submit')));
    window.removeEventListener('qu3nzo:quest-event', onQuest);
    expect(b.callsOf('group_create')[0]).toMatchObject({ name: 'Asso du coin', description: null, icon: null, country: 'FR', city: null });
    expect(useGroupsStore.getState().activeGroupId).toBe('N1');
    // Quests asking for a new group in a place hear of it, with the country's name.
    expect(questEvents).toEqual([{ event: 'group:created', city: null, country: 'France' }]);
  });

  it('reads the home again when it opens again: a topic made in the Forum tab, a member who joined while another screen covered it', async () => {
    const { b, paneShown } = await setUp();
    const topics: ReturnType<typeof forumTopic>[] = [];
    let memberCount = 2;
    b.handle('forum_list_topics', () => ({ categories: [], topics }))
      .handle('group_about', () => groupAbout({ id: 'G1', name: 'Crew Lyon', member_count: memberCount, channels_count: memberCount - 1 }));
    await screen.findByText('Crew Lyon', {}, { timeout: 20000 });
    fireEvent.click(screen.getByText('Crew Lyon'));
    const forum = async () => (await screen.findByTestId('gp-home')).querySelector('[data-block="forum"]') as HTMLElement;
    await screen.findByText('Aucun sujet pour l’instant');
    expect(screen.getByTestId('gp-stat-members').textContent).toBe('2');
    // The user writes a topic in the Forum tab, then comes back.
    fireEvent.click(screen.getByRole('tab', { name: 'Forum' }));
    topics.push(forumTopic({ id: 'T1', title: 'Stratégie du soir', reply_count: 0 }));
    fireEvent.click(screen.getByRole('tab', { name: 'Accueil' }));
    await within(await forum()).findByText('Stratégie du soir');
    // Someone joins while another screen covers the groups pane: the home,
    // the sidebar and the list count him when it shows again, though the
    // members were read a moment ago.
    paneShown(false);
    memberCount = 3;
    b.handle('group_members_with_roles', () => [
      memberWithRoles({ user_id: '7', pseudo: 'kai', nickname: 'Kai', base_role: 'owner', status: 'online' }),
      memberWithRoles({ user_id: '8', pseudo: 'mira', nickname: 'Mira', base_role: 'member', status: 'offline' }),
      memberWithRoles({ user_id: '9', pseudo: 'noa', nickname: 'Noa', base_role: 'member', status: 'offline' }),
    ]).handle('group_my_list', () => [{ ...mine[0], member_count: 3 }, mine[1]]);
    paneShown(true);
    await waitFor(() => expect(screen.getByTestId('gp-stat-members').textContent).toBe('3'));
    await screen.findByText('Membres — 1/3');
    await screen.findByText('3 membres');
    // A reload keeps the lists on screen until its answers come.
    expect(within(await forum()).getByText('Stratégie du soir')).toBeTruthy();
  });

  it('says on the home why a block could not be read, never that it has none, and reads it once calls answer again', async () => {
    const { b } = await setUp();
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    const reads = ['forum_list_topics', 'group_event_list', 'journals_list_by_group', 'group_activity_feed'];
    for (const cmd of reads) b.fail(cmd, lost);
    b.handle('friends_list', () => []);
    await screen.findByText('Crew Lyon', {}, { timeout: 20000 });
    fireEvent.click(screen.getByText('Crew Lyon'));
    const home = await screen.findByTestId('gp-home');
    const cases = [
      { block: 'forum', failure: lost, empty: 'Aucun sujet', shown: 'Stratégie du soir' },
      { block: 'events', failure: lost, empty: 'Aucun événement', shown: 'Aucun événement à venir' },
      { block: 'journaux', failure: lost, empty: 'Aucun journal', shown: 'Aucun journal publié' },
      { block: 'activity', failure: 'Impossible de charger le feed.', empty: 'Aucune activité', shown: 'a rejoint le groupe' },
    ];
    for (const c of cases) {
      const block = home.querySelector(`[data-block="${c.block}"]`) as HTMLElement;
      expect([c.block, (await within(block).findByRole('alert', {}, { timeout: 20000 })).textContent], c.block).toEqual([c.block, c.failure]);
      expect(block.textContent, c.block).not.toContain(c.empty);
    }
    b.handle('forum_list_topics', () => ({ categories: [], topics: [forumTopic({ id: 'T1', title: 'Stratégie du soir', reply_count: 0 })] }))
      .handle('group_event_list', () => [])
      .handle('journals_list_by_group', () => [])
      .handle('group_activity_feed', () => [{ kind: 'join', ts: new Date(Date.now() - 5 * 60_000).toISOString().replace(/\.\d+Z$/, 'Z'), actor_id: '8', actor_pseudo: 'mira', actor_avatar: null, target_id: '', target_title: null }]);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    for (const c of cases) {
      const block = home.querySelector(`[data-block="${c.block}"]`) as HTMLElement;
      await within(block).findByText(c.shown, {}, { timeout: 20000 });
      expect(within(block).queryByRole('alert'), c.block).toBeNull();
    }
  });

  it.each([
    { tab: 'Recrutement', failing: 'group_recruit_offers_list', pane: 'group-recruitment', said: 'Offres indisponiblesConnexion base de données : serveur injoignable, réessaie dans un instant.', empty: 'Aucune offre de recrutement' },
    { tab: 'Événements', failing: 'group_event_list', pane: 'group-events', said: 'Chargement impossible', empty: 'Aucun événement à venir' },
    { tab: 'Journaux', failing: 'journals_list_by_group', pane: 'group-journals', said: 'Lecture impossibleConnexion base de données : serveur injoignable, réessaie dans un instant.', empty: 'Aucun journal publié' },
    { tab: 'Membres', failing: 'group_members_with_roles', pane: 'gp-members', said: 'Impossible de charger les membresConnexion base de données : serveur injoignable, réessaie dans un instant.', empty: '0/0 membre(s)' },
    { tab: 'À propos', failing: 'group_games_list', pane: 'gp-about-games', said: 'Lecture impossible · Connexion base de données : serveur injoignable, réessaie dans un instant.', empty: '—' },
  ])('says on the $tab tab why a list never read could not be, never that it is empty, and reads it once calls answer again', async ({ tab, failing, pane, said, empty }) => {
    const { b } = await setUp();
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    b.fail(failing, lost).handle('friends_list', () => []);
    await screen.findByText('Crew Lyon', {}, { timeout: 20000 });
    fireEvent.click(screen.getByText('Crew Lyon'));
    await screen.findByTestId('gp-home');
    fireEvent.click(screen.getByRole('tab', { name: tab }));
    const shown = await screen.findByTestId(pane, {}, { timeout: 20000 });
    expect((await within(shown).findByRole('alert', {}, { timeout: 20000 })).textContent).toBe(said);
    expect(within(shown).queryByText(empty)).toBeNull();
    b.handle(failing, () => []);
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    await within(screen.getByTestId(pane)).findByText(empty, {}, { timeout: 20000 });
    expect(within(screen.getByTestId(pane)).queryByRole('alert')).toBeNull();
  });

  it('says in the game picker why the official games could not be read, never that there are none, and offers them once calls answer again', async () => {
    const { b } = await setUp();
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    b.fail('groups_list_my_official_games', lost).handle('friends_list', () => []);
    await screen.findByText('Crew Lyon', {}, { timeout: 20000 });
    fireEvent.click(screen.getByText('Crew Lyon'));
    await screen.findByTestId('gp-home');
    fireEvent.click(screen.getByRole('tab', { name: 'À propos' }));
    fireEvent.click(await screen.findByTestId('gp-game-add', {}, { timeout: 20000 }));
    const picker = await screen.findByTestId('gp-game-picker');
    expect((await within(picker).findByRole('alert', {}, { timeout: 20000 })).textContent).toBe(`Lecture impossible · ${lost}`);
    expect(within(picker).queryByText('Aucun jeu officiel')).toBeNull();
    b.handle('groups_list_my_official_games', () => [{ slug: 'valheim', display_name: 'Valheim', group_id: 'O1', icon_url: null }]);
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    await within(picker).findByText('Valheim', {}, { timeout: 20000 });
    expect(within(picker).queryByRole('alert')).toBeNull();
  });

  const kinds = { community: true, share: true, dedicated: true, dedicatedLocal: true, matchmaking: true, stats: true };
  it.each([
    [{ ...kinds, tournament: false }, false], [{ ...kinds, tournament: true }, true],
  ])('shows the Tournois tab by the group flags %o', async (flags, shown) => {
    const { b } = await setUp();
    b.handle('group_party_flags_get', () => flags).handle('tournament_v1_list_by_group', () => []);
    await screen.findByText('Crew Lyon', {}, { timeout: 20000 });
    fireEvent.click(screen.getByText('Crew Lyon'));
    await screen.findByTestId('gp-home');
    await act(async () => {});
    expect(!!screen.queryByRole('tab', { name: 'Tournois' })).toBe(shown);
  });
  it('says once that a group deleted while its page is open was deleted, instead of each section refusing, and leaves it', async () => {
    const { b, useGroupsStore } = await setUp();
    await screen.findByText('Crew Lyon', {}, { timeout: 20000 });
    fireEvent.click(screen.getByText('Crew Lyon'));
    await screen.findByTestId('gp-home');
    // Deleted meanwhile: its details are gone, its sections refuse the caller.
    b.fail('group_about', 'Groupe introuvable.').fail('group_party_list', "Tu n'es pas membre de ce groupe.");
    fireEvent.click(screen.getByRole('tab', { name: 'Forum' }));
    const deleted = await screen.findByTestId('group-page-deleted');
    expect(deleted.textContent).toContain('Ce groupe a été supprimé.');
    expect(screen.queryByTestId('group-page')).toBeNull();
    expect(screen.queryByText("Tu n'es pas membre de ce groupe.")).toBeNull();
    fireEvent.click(screen.getByTestId('group-page-deleted-leave'));
    expect(useGroupsStore.getState().groups.map((g) => g.id)).toEqual(['G2']);
    expect(useGroupsStore.getState().activeGroupId).toBeNull();
    expect((await screen.findByTestId('group-page-empty')).textContent).toContain('Aucun groupe sélectionné');
  });

  it('says that the group was deleted when its page opens after the deletion', async () => {
    const { b } = await setUp();
    await screen.findByText('Crew Lyon', {}, { timeout: 20000 });
    b.fail('group_about', 'Groupe introuvable.');
    fireEvent.click(screen.getByText('Crew Lyon'));
    expect((await screen.findByTestId('group-page-deleted')).textContent).toContain('Ce groupe a été supprimé.');
  });
});
