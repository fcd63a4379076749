import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  vi.resetModules();
});

async function setup(token: string | null = 'tok') {
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  (await import('../../shell/stores/auth')).useAuthStore.setState({ token });
  const { useFriendsStore } = await import('./friends');
  return { b, store: useFriendsStore };
}

/** A friend-list entry as the back end answers it. */
const friendRow = (over: Record<string, unknown>) => ({
  user_id: '1', pseudo: '', nickname: null, avatar_url: null, username_style: null, trust_score: 50, tier: 'normal', initiator_id: null, updated_at: '', ...over,
});

const LISTS = ['friends_list', 'friend_requests_incoming', 'friend_requests_outgoing', 'friends_blocked_list', 'relations_recommendations'];

describe('friends store', () => {
  it('hydrates every list; a failing one or one of another shape keeps what it held (nothing yet) and records an error', async () => {
    const { b, store } = await setup();
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    b.handle('friends_list', () => [friendRow({ user_id: '12', pseudo: 'kai', nickname: ' Kaï ', tier: 'official', trust_score: 71, initiator_id: '3', updated_at: '2026-01-02T10:00:00Z' })])
      .fail('friend_requests_incoming', 'Erreur base de données : x')
      .handle('friend_requests_outgoing', () => [friendRow({ user_id: '14', pseudo: 'mira', nickname: '' })])
      .handle('friends_blocked_list', () => null)
      .handle('relations_recommendations', () => [
        { user_id: '20', pseudo: 'sable', avatar_url: null, mutual_user_ids: ['12'], reason: '1 ami commun' },
        { user_id: '21', pseudo: 'orso', avatar_url: null, mutual_user_ids: [], reason: 'Membre de 2 groupes en commun' },
      ]);
    store.getState().actions.dismissRecommendation('21');
    await store.getState().actions.hydrateFromBackend();
    const s = store.getState();
    expect(s.friends).toEqual([{ userId: '12', pseudo: 'kai', nickname: 'Kaï', avatarUrl: null, usernameStyle: null, trustScore: 71, tier: 'official', initiatorId: '3', updatedAt: '2026-01-02T10:00:00Z' }]);
    expect(s.incomingRequests).toEqual([]);
    expect(s.outgoingRequests.map((f) => [f.userId, f.pseudo, f.nickname, f.trustScore])).toEqual([['14', 'mira', null, 50]]);
    expect(s.blocked).toEqual([]);
    expect(s.recommendations).toEqual([{ userId: '20', pseudo: 'sable', avatarUrl: null, mutualUserIds: ['12'], reason: '1 ami commun' }]);
    expect(s.hydrationErrors).toEqual([
      { list: 'requests-in', message: 'Erreur base de données : x' },
      { list: 'blocked', message: 'friends_blocked_list: expected a list, found null' },
    ]);
    expect(s.hydrating).toBe(false);
    expect(b.callsOf('relations_recommendations')).toEqual([{ token: 'tok', limit: 20 }]);
    expect(log).toHaveBeenCalledWith('[friends] hydrate requests-in:', expect.anything());
  });

  it('keeps what a list held when its read fails, never an empty list for a user who has friends', async () => {
    const { b, store } = await setup();
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    const rows: Record<string, () => unknown> = {
      friends_list: () => [friendRow({ user_id: '12', pseudo: 'kai' })],
      friend_requests_incoming: () => [friendRow({ user_id: '13', pseudo: 'lune' })],
      friend_requests_outgoing: () => [friendRow({ user_id: '14', pseudo: 'mira' })],
      friends_blocked_list: () => [friendRow({ user_id: '15', pseudo: 'orso' })],
      relations_recommendations: () => [{ user_id: '20', pseudo: 'sable', avatar_url: null, mutual_user_ids: [], reason: '' }],
    };
    for (const cmd of LISTS) b.handle(cmd, rows[cmd]);
    await store.getState().actions.hydrateFromBackend();
    const held = () => {
      const s = store.getState();
      return [s.friends, s.incomingRequests, s.outgoingRequests, s.blocked, s.recommendations].map((l) => l.map((f) => f.userId));
    };
    expect(held()).toEqual([['12'], ['13'], ['14'], ['15'], ['20']]);
    for (const cmd of LISTS) b.fail(cmd, lost);
    await store.getState().actions.hydrateFromBackend();
    expect(held()).toEqual([['12'], ['13'], ['14'], ['15'], ['20']]);
    expect(store.getState().hydrationErrors.map((e) => [e.list, e.message])).toEqual(
      ['friends', 'requests-in', 'requests-out', 'blocked', 'suggestions'].map((list) => [list, lost]),
    );
    // Once the lists answer again, what they answer replaces it, an empty list included.
    for (const cmd of LISTS) b.handle(cmd, () => []);
    await store.getState().actions.hydrateFromBackend();
    expect(held()).toEqual([[], [], [], [], []]);
    expect(store.getState().hydrationErrors).toEqual([]);
    log.mockRestore();
  });

  it('hydrates again after a friend command, and lets a refusal through untouched', async () => {
    const { b, store } = await setup();
    for (const cmd of LISTS) b.handle(cmd, () => []);
    b.handle('friend_send_request', () => null).fail('friend_block', 'Permission refusée pour cette action.');
    await store.getState().actions.apiSendRequest('9');
    expect(b.callsOf('friend_send_request')).toEqual([{ token: 'tok', targetUserId: '9' }]);
    expect(b.callsOf('friends_list')).toHaveLength(1);
    await expect(store.getState().actions.apiBlock('9')).rejects.toThrow('Permission refusée pour cette action.');
    expect(b.callsOf('friends_list')).toHaveLength(1);
  });

  it('sends a cancel of a sent request as friend_decline, then reloads', async () => {
    const { b, store } = await setup();
    for (const cmd of LISTS) b.handle(cmd, () => []);
    b.handle('friend_decline', () => null);
    store.getState().actions.setOutgoingRequests([{ userId: '5', pseudo: 'mira' }]);
    await store.getState().actions.apiDeclineRequest('5');
    expect(b.callsOf('friend_decline')).toEqual([{ token: 'tok', peerUserId: '5' }]);
    expect(store.getState().outgoingRequests).toEqual([]);
  });

  it('handles the local forms without a session', async () => {
    const { store } = await setup(null);
    const a = store.getState().actions;
    expect(a.sendRequest(' x ')).toBe('Pseudo trop court (min. 2 caractères).');
    expect(a.sendRequest('  Éloïse  Fox ')).toBeNull();
    expect(store.getState().outgoingRequests.map((f) => [f.userId, f.pseudo])).toEqual([['u-eloise-fox', 'Éloïse  Fox']]);
    expect(a.sendRequest('eloise fox')).toBe('Demande déjà envoyée.');
    a.setIncomingRequests([{ userId: 'u-lune', pseudo: 'Lune' }, { userId: 'u-orso', pseudo: 'Orso' }]);
    expect(a.sendRequest('Lune')).toBe('Cette personne t’a déjà envoyé une demande — accepte-la.');
    a.acceptRequest('u-lune');
    expect(a.sendRequest('lune')).toBe('Déjà dans tes amis.');
    a.block('u-orso');
    expect(store.getState().incomingRequests).toEqual([]);
    expect(a.sendRequest('Orso')).toBe('Utilisateur bloqué — débloque-le d’abord.');
    a.cancelRequest('u-eloise-fox');
    a.unblock('u-orso');
    a.removeFriend('u-lune');
    expect(store.getState()).toMatchObject({ friends: [], incomingRequests: [], outgoingRequests: [], blocked: [] });
  });
});
