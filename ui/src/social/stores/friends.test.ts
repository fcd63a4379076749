import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  vi.resetModules();
});

async function setup() {
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  (await import('../../shell/stores/auth')).useAuthStore.setState({ token: 'tok' });
  const { useFriendsStore } = await import('./friends');
  return { b, store: useFriendsStore };
}

describe('friends store', () => {
  it('hydrates every list, turning a failing one into an empty list and a recorded error', async () => {
    const { b, store } = await setup();
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    b.handle('friends_list', () => [{ user_id: 12, pseudo: 'kai', nickname: ' Kaï ', avatar_url: null, tier: 'official' }])
      .fail('friend_requests_incoming', 'Erreur base de données : x')
      .handle('friend_requests_outgoing', () => [{ user_id: '14', pseudo: 'mira', nickname: '' }])
      .handle('friends_blocked_list', () => null)
      .handle('relations_recommendations', () => [
        { user_id: 20, pseudo: 'sable', mutual_user_ids: [12], reason: 'mutual_friends' },
        { user_id: 21, pseudo: 'orso', mutual_user_ids: [], reason: 'groups' },
      ]);
    store.getState().actions.dismissRecommendation('21');
    await store.getState().actions.hydrateFromBackend();
    const s = store.getState();
    expect(s.friends).toEqual([{ userId: '12', pseudo: 'Kaï', avatarUrl: null, usernameStyle: null, tier: 'official' }]);
    expect(s.incomingRequests).toEqual([]);
    expect(s.outgoingRequests.map((f) => [f.userId, f.pseudo])).toEqual([['14', 'mira']]);
    expect(s.blocked).toEqual([]);
    expect(s.recommendations).toEqual([{ userId: '20', pseudo: 'sable', avatarUrl: null, mutualUserIds: ['12'], reason: 'mutual_friends' }]);
    expect(s.hydrationErrors).toEqual([{ list: 'incoming', message: 'Erreur base de données : x' }]);
    expect(s.hydrating).toBe(false);
    expect(b.callsOf('relations_recommendations')).toEqual([{ token: 'tok', limit: 20 }]);
    expect(log).toHaveBeenCalledWith('[friends] hydrate incoming:', expect.anything());
  });

  it('hydrates again after a friend command, and lets a refusal through untouched', async () => {
    const { b, store } = await setup();
    for (const cmd of ['friends_list', 'friend_requests_incoming', 'friend_requests_outgoing', 'friends_blocked_list', 'relations_recommendations']) b.handle(cmd, () => []);
    b.handle('friend_send_request', () => null).fail('friend_block', 'Permission refusée pour cette action.');
    await store.getState().actions.apiSendRequest('9');
    expect(b.callsOf('friend_send_request')).toEqual([{ token: 'tok', targetUserId: '9' }]);
    expect(b.callsOf('friends_list')).toHaveLength(1);
    await expect(store.getState().actions.apiBlock('9')).rejects.toThrow('Permission refusée pour cette action.');
    expect(b.callsOf('friends_list')).toHaveLength(1);
  });

  it('moves an accepted request into the friends and drops a declined one from either side', async () => {
    const { store } = await setup();
    const a = store.getState().actions;
    a.setIncomingRequests([{ userId: '3', pseudo: 'lune' }, { userId: '4', pseudo: 'orso' }]);
    a.addOutgoingRequest({ userId: '5', pseudo: 'mira' });
    a.acceptIncomingRequest('3');
    a.dropRequest('4');
    a.dropRequest('5');
    expect(store.getState()).toMatchObject({ friends: [{ userId: '3', pseudo: 'lune' }], incomingRequests: [], outgoingRequests: [] });
  });
});
