import { beforeEach, describe, expect, it, vi } from 'vitest';
import { groupFriends, hueOf, hydrationSummary, mutualLine, presenceLine, unreadBadge } from './logic';
import type { HydrationError } from '../stores/friends';

beforeEach(() => {
  vi.resetModules();
});

describe('friends tab', () => {
  const friends = [
    { userId: '1', pseudo: 'zed' },
    { userId: '2', pseudo: 'Émile' },
    { userId: '3', pseudo: 'anna', nickname: 'Bea' },
    { userId: '4', pseudo: 'kai' },
  ];
  const view = { presence: { '1': 'in-game', '2': 'online', '4': 'streaming' } as const, currentGame: { '1': 'Rocket League', '4': 'Minecraft' } };

  it.each([
    ['', false, [['in-game', ['kai', 'zed']], ['online', ['Émile']], ['offline', ['anna']]]],
    ['rocket', false, [['in-game', ['zed']]]],
    ['EMI', false, [['online', ['Émile']]]],
    ['bea', false, [['offline', ['anna']]]],
    ['', true, [['in-game', ['kai', 'zed']], ['online', ['Émile']]]],
  ] as const)('query %j, online only %s', (query, onlineOnly, expected) => {
    const groups = groupFriends(friends, view, query, onlineOnly).map((g) => [g.group, g.items.map((f) => f.pseudo)]);
    expect(groups).toEqual(expected);
  });

  it('writes presence, mutual friends, error summaries and badges', () => {
    expect(presenceLine('streaming', 'Minecraft')).toBe('Stream sur Minecraft');
    expect(presenceLine('idle', undefined)).toBe('Inactif');
    const names: Record<string, string> = { '1': 'Kai', '2': 'Lune', '3': 'Nyx' };
    expect(mutualLine(['1'], (id) => names[id])).toBe('1 ami commun · Kai');
    expect(mutualLine(['1', '2', '3'], (id) => names[id])).toBe('3 amis communs · Kai, Lune…');
    expect(mutualLine([], () => null)).toBe('');
    expect(hydrationSummary([])).toBeNull();
    expect(hydrationSummary([{ list: 'blocked', message: 'x' }])?.title).toBe('Hydratation partielle — 1 liste en erreur');
    // The lists by the names the user knows, those failing alike on one line;
    // one reason for all is said once, without any list before it.
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    const cases: [HydrationError[], string[]][] = [
      [[{ list: 'blocked', message: 'x' }, { list: 'graph', message: 'y' }], ['Bloqués : x', 'Abonnements : y']],
      [[{ list: 'friends', message: 'x' }, { list: 'requests-in', message: 'y' }, { list: 'requests-out', message: 'x' }], ['Amis, Demandes envoyées : x', 'Demandes reçues : y']],
      [(['friends', 'requests-in', 'requests-out', 'blocked', 'suggestions'] as const).map((list) => ({ list, message: lost })), [lost]],
    ];
    for (const [errors, lines] of cases) expect(hydrationSummary(errors)?.lines).toEqual(lines);
    expect(hydrationSummary(cases[0][0])?.title).toBe('Hydratation partielle — 2 listes en erreur');
    expect([unreadBadge(0), unreadBadge(9), unreadBadge(10)]).toEqual(['', '9', '9+']);
    expect(hueOf('42')).toBe(hueOf('42'));
    expect(hueOf('42')).toBeLessThan(360);
  });
});

describe('Wizz', () => {
  it('refuses a second Wizz to the same friend within 5 s without a command, and sends to another', async () => {
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    const b = installBridgeDouble();
    b.handle('nudge_send', () => ({ id: '1' }));
    (await import('../../shell/stores/auth')).useAuthStore.setState({ token: 'tok' });
    const { useNudgeStore } = await import('../stores/nudges');
    const send = useNudgeStore.getState().actions.send;
    expect(send('7', 'Kai', 1000)).toEqual({ sent: true });
    expect(send('7', 'Kai', 3500)).toEqual({ sent: false, waitMs: 2500 });
    expect(send('8', 'Lune', 3500)).toEqual({ sent: true });
    expect(send('u-local', 'Nyx', 3500)).toEqual({ sent: true });
    expect(send('7', 'Kai', 6000)).toEqual({ sent: true });
    await Promise.resolve();
    expect(b.callsOf('nudge_send')).toEqual([{ token: 'tok', recipientId: 7 }, { token: 'tok', recipientId: 8 }, { token: 'tok', recipientId: 7 }]);
  });
});

describe('follow graph', () => {
  it('hydrates both sides and puts a refused bell back', async () => {
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    const b = installBridgeDouble();
    (await import('../../shell/stores/auth')).useAuthStore.setState({ token: 'tok' });
    b.handle('relations_my_graph', () => ({ following: [{ user_id: '5', pseudo: 'kai', avatar_url: null, username_style: null, notify_live: true }], followers: [{ user_id: '6', pseudo: 'lune' }] }))
      .fail('relations_set_notify_live', 'target_user_id invalide');
    const { useMyGraphStore } = await import('../stores/graph');
    await useMyGraphStore.getState().actions.hydrate();
    const s = useMyGraphStore.getState();
    expect([...s.following]).toEqual(['5']);
    expect(s.followersUsers).toEqual([{ userId: '6', pseudo: 'lune', avatarUrl: null, usernameStyle: null }]);
    await expect(s.actions.setNotifyLive('5', false)).rejects.toThrow('target_user_id invalide');
    expect(useMyGraphStore.getState().followingUsers[0].notifyLive).toBe(true);
    expect(b.callsOf('relations_set_notify_live')).toEqual([{ token: 'tok', targetUserId: 5, enabled: false }]);
  });
});
