import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { initI18n } from '../../shell/i18n';
import { TeamMatchHistory } from './TeamMatchHistory';
import { teamMatchSummary } from '../testing';
import { teamMatchFromRow } from './teamMatches';

beforeAll(() => {
  initI18n();
});
afterEach(() => cleanup());

const matches = Array.from({ length: 25 }, (_, i) =>
  teamMatchFromRow(teamMatchSummary({ match_id: 25 - i, game_slug: 'cs2', mode: '5v5', status: i === 0 ? 'running' : 'ended', winner_team: i === 0 ? null : 'B', started_at: '2026-12-19T21:05:00Z', ended_at: i === 0 ? null : '2026-12-19T21:50:00Z', team_a_avg_rating: 1500, team_b_avg_rating: 1490 })),
);

describe('team match history list', () => {
  it('shows at most the rows asked for under its own title, a live match without an end', () => {
    render(<TeamMatchHistory title="Mes derniers matchs" matches={matches} max={20} />);
    const list = screen.getByTestId('team-match-history');
    expect(within(list).getByRole('heading').textContent).toBe('Mes derniers matchs');
    const rows = within(list).getAllByTestId('team-match-row');
    expect(rows).toHaveLength(20);
    expect(rows[0].getAttribute('data-tone')).toBe('live');
    expect(rows[0].textContent).toMatch(/→ —/);
    expect(within(rows[0]).getByTestId('team-match-winner').textContent).toBe('—');
    expect(within(rows[1]).getByTestId('team-match-winner').textContent).toBe('Team B');
  });

  it('says so when there is no match', () => {
    render(<TeamMatchHistory title="Derniers matchs" matches={[]} />);
    expect(screen.getByText('Aucun match pour ce filtre.')).toBeTruthy();
    expect(screen.queryAllByTestId('team-match-row')).toEqual([]);
  });
});
