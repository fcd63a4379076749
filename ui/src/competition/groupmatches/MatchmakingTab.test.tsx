import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const match = (id: number, status: string, winner: string | null) => ({
  match_id: id, game_slug: 'cs2', mode: '1v1', team_a_party_id: 1, team_b_party_id: 2, team_a_avg_rating: 1516, team_b_avg_rating: 1484,
  status, winner_team: winner, started_at: '2026-12-19T21:05:00Z', ended_at: status === 'running' ? null : '2026-12-19T21:50:00Z',
});

async function setUp(handler: ((a: Record<string, unknown> | undefined) => unknown) | string, signedIn = true) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  if (typeof handler === 'string') b.fail('mm_team_match_history', handler);
  else b.handle('mm_team_match_history', handler);
  const { useAuthStore } = await import('../../shell/stores/auth');
  if (signedIn) useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
  const { MatchmakingTab } = await import('./MatchmakingTab');
  const view = render(<MatchmakingTab groupId="G1" />);
  return { b, view };
}

const counter = (id: string) => screen.getByTestId(`group-matchmaking-${id}`).textContent;

describe('group matchmaking tab', () => {
  it("reads the group's last 50 team matches and counts them by state", async () => {
    const { b } = await setUp(() => [match(4, 'running', null), match(3, 'reporting', 'B'), match(2, 'ended_disputed', 'A'), match(1, 'ended', 'A')]);
    const list = await screen.findByTestId('team-match-history', {}, { timeout: 20000 });
    expect(b.callsOf('mm_team_match_history')).toEqual([{ token: 'tok', userId: null, groupId: 'G1', gameSlug: null, limit: 50 }]);
    expect(screen.getByText('Matchmaking du groupe')).toBeTruthy();
    expect([counter('total'), counter('live'), counter('ended'), counter('disputed')]).toEqual(['4', '2', '1', '1']);
    expect(within(list).getByText('Derniers matchs')).toBeTruthy();
    const rows = within(list).getAllByTestId('team-match-row');
    expect(rows.map((r) => r.getAttribute('data-match-id'))).toEqual(['4', '3', '2', '1']);
    expect(rows.map((r) => within(r).getByTestId('team-match-winner').textContent)).toEqual(['—', 'Team B', 'Team A', 'Team A']);
    expect(rows[0].textContent).toContain('#4 · cs2 · 1v1');
    expect(rows[3].textContent).toContain('ELO 1516 vs 1484');
  });

  it('shows zero counters and the empty list text for a group without team matches', async () => {
    await setUp(() => []);
    await screen.findByText('Aucun match pour ce filtre.', {}, { timeout: 20000 });
    expect([counter('total'), counter('live'), counter('ended'), counter('disputed')]).toEqual(['0', '0', '0', '0']);
  });

  it("shows the back end's sentence when the history cannot be read", async () => {
    await setUp('Base de données indisponible');
    const alert = await screen.findByTestId('group-matchmaking-error', {}, { timeout: 20000 });
    expect(alert.textContent).toBe('Historique des matchs indisponible : Base de données indisponible');
    expect(screen.queryByTestId('group-matchmaking-total')).toBeNull();
    expect(screen.queryByText('Aucun match pour ce filtre.')).toBeNull();
  });

  it('keeps the list it read when a later read fails', async () => {
    let fail = false;
    const { b } = await setUp(() => {
      if (fail) throw new Error('Base de données indisponible');
      return [match(1, 'ended', 'A')];
    });
    await screen.findByTestId('team-match-row', {}, { timeout: 20000 });
    fail = true;
    // The page shown again reads the history again, as the next poll would.
    document.dispatchEvent(new Event('visibilitychange'));
    await screen.findByTestId('group-matchmaking-error');
    expect(b.callsOf('mm_team_match_history')).toHaveLength(2);
    expect(counter('total')).toBe('1');
    expect(screen.getByTestId('team-match-row')).toBeTruthy();
  });

  it('asks for a session and calls nothing without one', async () => {
    const { b } = await setUp(() => [], false);
    expect(await screen.findByText('Session expirée, reconnecte-toi.', {}, { timeout: 20000 })).toBeTruthy();
    await waitFor(() => expect(b.callsOf('mm_team_match_history')).toEqual([]));
  });

  it('shows its texts in English', async () => {
    const { default: i18next } = await import('i18next');
    await setUp(() => [match(1, 'ended', 'A')]);
    await i18next.changeLanguage('en');
    expect(await screen.findByText('Group matchmaking', {}, { timeout: 20000 })).toBeTruthy();
    // The heading shows while the history still loads.
    expect(await screen.findByText('Total matches', {}, { timeout: 20000 })).toBeTruthy();
    expect(screen.getByText('Latest matches')).toBeTruthy();
    await i18next.changeLanguage('fr');
  });
});
