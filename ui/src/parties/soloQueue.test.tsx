import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { groupSummary } from '../groups/testing';
import { partyRecord } from './testing';
import { queueStep, type SoloOpponent, type SoloQueueEntry, type SoloQueueStatus } from './soloQueue';

const entry = (over: Partial<SoloQueueEntry> = {}): SoloQueueEntry => ({
  id: 5, user_id: 7, group_id: 'G1', game_slug: 'chess', mode: 'solo', rating_at_join: 1500, status: 'waiting', joined_at: '2026-12-19T21:00:00Z', match_id: null, party_id: null, ...over,
});
const opponent = (over: Partial<SoloOpponent> = {}): SoloOpponent => ({
  user_id: 9, pseudo: 'mira', rating: 1540, match_id: 3, party_id: 42, started_at: '2026-12-19T21:00:05Z', winner_user_id: null, ...over,
});
const waiting = (): SoloQueueStatus => ({ queue: entry(), opponent: null });
const matched = (over: Partial<SoloOpponent> = {}): SoloQueueStatus => ({ queue: entry({ status: 'matched', match_id: 3, party_id: 42 }), opponent: opponent(over) });

describe('solo queue standing', () => {
  it.each<[string, SoloQueueStatus | null, number[], string, number?]>([
    ['no entry', null, [], 'idle'],
    ['a waiting entry', waiting(), [], 'waiting'],
    ['a new match', matched(), [], 'open', 42],
    ['a match already opened', matched(), [3], 'idle'],
    ['a match with a winner', matched({ winner_user_id: 9 }), [], 'idle'],
    ['a match without a readable match row', { queue: entry({ status: 'matched', match_id: 3, party_id: 42 }), opponent: null }, [], 'open', 42],
    ['a match without a party', { queue: entry({ status: 'matched', match_id: 3 }), opponent: opponent({ party_id: null }) }, [], 'idle'],
  ])('%s', (_name, reply, opened, kind, partyId) => {
    const step = queueStep(reply, opened);
    expect(step.kind).toBe(kind);
    if (step.kind === 'open') expect(step.partyId).toBe(partyId);
  });
});

describe('solo queue in the party browser', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
    vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'clearTimeout', 'clearInterval'] });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });
  const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms).then(() => undefined));
  const settle = () => tick(0);

  async function setUp(status: () => unknown) {
    const { initI18n } = await import('../shell/i18n');
    initI18n();
    const { installBridgeDouble } = await import('../shell/bridge/double');
    const b = installBridgeDouble();
    const { useAuthStore } = await import('../shell/stores/auth');
    useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
    let reply = status;
    b.handle('parties_global_list', () => [])
      .handle('party_invite_inbox', () => [])
      .handle('group_party_transfer_inbox', () => [])
      .handle('group_party_get', (a) => partyRecord({ id: a?.partyId, group_id: 'G1', party_type: 'matchmaking', host_user_id: 7, title: 'Match · chess · 7 vs 9', status: 'full', capacity: 2, current_count: 2 }))
      .handle('group_party_members', () => [])
      .handle('party_roles_list', () => [])
      .handle('party_role_members_list', () => [])
      .handle('party_my_permissions', () => 255)
      .handle('groups_list_my_official_games', () => [])
      .handle('matchmaking_status', () => reply())
      .handle('matchmaking_queue_leave', () => null)
      .handle('group_my_list', () => [groupSummary({ id: 'G1', name: 'Échecs du soir' })]);
    const { Parties } = await import('./screens/Parties');
    const { useToastStore } = await import('../shell/stores/toast');
    const toasts = () => useToastStore.getState().toasts.map((t) => t.title);
    const mount = async () => {
      const view = render(<Parties />);
      await settle();
      await settle();
      return view;
    };
    return { b, mount, toasts, answer: (next: () => unknown) => (reply = next) };
  }

  it('shows the wait again after a restart, polls every 5 s, and opens the match once', async () => {
    const { b, mount, toasts, answer } = await setUp(waiting);
    const first = await mount();
    expect(screen.getByTestId('solo-queue').textContent).toContain("Dans la file d'attente");
    expect(screen.getByTestId('solo-queue-detail').textContent).toBe('chess · Échecs du soir · solo · Elo 1500');
    expect(b.callsOf('matchmaking_status')).toEqual([{ token: 'tok' }]);
    await tick(5_000);
    expect(b.callsOf('matchmaking_status')).toHaveLength(2);

    answer(matched);
    await tick(5_000);
    await settle();
    expect(screen.getByTestId('party-screen').getAttribute('data-party-id')).toBe('42');
    expect(toasts()).toContain('Adversaire trouvé');
    // Matched: no more polling of the queue.
    await tick(15_000);
    expect(b.callsOf('matchmaking_status')).toHaveLength(3);

    // The next visit finds the same match already opened and stays on the list.
    first.unmount();
    await mount();
    expect(b.callsOf('matchmaking_status')).toHaveLength(4);
    expect(screen.getByTestId('parties-screen').getAttribute('data-mode')).toBe('list');
    expect(screen.queryByTestId('solo-queue')).toBeNull();
  });

  it.each([
    ['nothing waits any more', () => null, 'list'],
    ['the pairing matched the entry meanwhile', () => matched(), 'party'],
  ])('"Quitter" leaves the queue and reads the standing again: %s', async (_name, after, mode) => {
    const { b, mount, answer } = await setUp(waiting);
    await mount();
    answer(after);
    fireEvent.click(screen.getByTestId('solo-queue-leave'));
    await settle();
    await settle();
    expect(b.callsOf('matchmaking_queue_leave')).toEqual([{ token: 'tok' }]);
    expect(b.callsOf('matchmaking_status')).toHaveLength(2);
    expect(screen.queryByTestId('solo-queue')).toBeNull();
    expect(screen.getByTestId('parties-screen').getAttribute('data-mode')).toBe(mode);
  });

  it('keeps the wait shown when leaving fails', async () => {
    const { b, mount, toasts } = await setUp(waiting);
    await mount();
    b.fail('matchmaking_queue_leave', 'Connexion base de données : perdue');
    fireEvent.click(screen.getByTestId('solo-queue-leave'));
    await settle();
    expect(toasts()).toContain("Impossible de quitter la file d'attente");
    expect(screen.getByTestId('solo-queue')).toBeTruthy();
  });
});
