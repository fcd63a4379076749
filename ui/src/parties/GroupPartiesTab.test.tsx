import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { partyRecord, signedInBridge } from './testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const cup = partyRecord({ id: 1, group_id: 'G1', party_type: 'tournament', host_user_id: 5, host_pseudo: 'cinq', title: 'Coupe', status: 'open', capacity: null, current_count: 3, visibility: 'group', public_code: 'CUPCUP22' });
const m = (id: number, round: number, slot: number, a: number, b: number | null, winner: number | null) => ({
  id, party_id: 1, round, slot, player_a: a, player_a_pseudo: `p${a}`, player_b: b, player_b_pseudo: b === null ? null : `p${b}`, winner_id: winner,
});

/** The page signed in as user 5, the host of the cup, on a bridge double. */
const signedIn = () => signedInBridge({ id: '5', displayName: 'cinq', nickname: 'Cinq' });

describe('group Parties tab', () => {
  it('runs a three-player bracket: start, a bye, a report, the final and its champion', async () => {
    const b = await signedIn();
    let matches: unknown[] = [];
    b.handle('group_party_list', () => [cup, { ...cup, id: 2, party_type: 'community', title: 'Fermée', status: 'closed' }])
      .handle('group_games_list', () => [])
      .handle('group_tournament_matches', () => matches)
      .handle('group_tournament_start', () => (matches = [m(10, 1, 0, 5, 6, null), m(11, 1, 1, 7, null, 7)]))
      .handle('group_tournament_report_score', (a) => {
        if (a?.matchId === 10) matches = [m(10, 1, 0, 5, 6, Number(a.winnerUserId)), matches[1], m(12, 2, 0, Number(a.winnerUserId), 7, null)];
        else matches = [...matches.slice(0, 2), m(12, 2, 0, 6, 7, Number(a?.winnerUserId))];
        return null;
      });
    const { GroupPartiesTab } = await import('./GroupPartiesTab');
    render(<GroupPartiesTab groupId="G1" manageGuild={false} />);
    const rows = await screen.findAllByTestId('party-row', {}, { timeout: 20000 });
    expect(rows).toHaveLength(1);
    fireEvent.click(rows[0]);
    fireEvent.click(await screen.findByTestId('bracket-start'));
    await screen.findByText('— bye (auto-qualifié) —');
    expect(b.callsOf('group_tournament_start')).toEqual([{ token: 'tok', partyId: 1 }]);
    fireEvent.click(screen.getByText('p6'));
    await waitFor(() => expect(document.querySelector('[data-round="2"]')).not.toBeNull());
    expect(b.callsOf('group_tournament_report_score')).toEqual([{ token: 'tok', matchId: 10, winnerUserId: 6 }]);
    const final = document.querySelector('[data-round="2"]') as HTMLElement;
    fireEvent.click(final.querySelector('[data-user-id="7"]') as HTMLElement);
    expect((await screen.findByTestId('bracket-champion')).textContent).toContain('p7');
  });

  const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
  const rust = { id: 3, group_id: 'G1', game: 'rust', server_id: 'rust-eu-1', display_name: 'Rust EU', status: null, player_count: null, max_players: null };
  it.each([
    { name: 'the list', failing: 'group_party_list', failure: 'group-parties-failure', empty: 'Aucune partie en cours', shown: 'party-row' },
    { name: 'the bracket', failing: 'group_tournament_matches', failure: 'bracket-failure', empty: 'Le bracket sera généré au démarrage du tournoi.', shown: 'bracket-match' },
    { name: 'the servers', failing: 'group_games_list', failure: 'group-servers-failure', empty: null, shown: 'group-servers' },
  ])('says why $name could not be read, never that it is empty, and reads it once calls answer', async ({ name, failing, failure, empty, shown }) => {
    const b = await signedIn();
    const answers = () => b.handle('group_party_list', () => [cup]).handle('group_games_list', () => [rust]).handle('group_tournament_matches', () => [m(10, 1, 0, 5, 6, null)]);
    answers().handle('friends_list', () => []);
    b.fail(failing, lost);
    const { GroupPartiesTab } = await import('./GroupPartiesTab');
    render(<GroupPartiesTab groupId="G1" manageGuild={false} />);
    if (name === 'the bracket') fireEvent.click(await screen.findByTestId('party-row', {}, { timeout: 20000 }));
    else if (name === 'the list') expect(within(screen.getByRole('group')).getAllByRole('button').map((c) => c.textContent).filter((c) => c!.includes('·'))).toEqual([]);
    expect((await screen.findByTestId(failure, {}, { timeout: 20000 })).textContent).toContain(lost);
    if (empty) expect(screen.queryByText(empty)).toBeNull();
    answers();
    // Any call of the session answering again.
    const { invoke } = await import('../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    await waitFor(() => expect(screen.queryByTestId(failure)).toBeNull(), { timeout: 20000 });
    await screen.findByTestId(shown, {}, { timeout: 20000 });
    if (name === 'the servers') expect(screen.getByTestId('group-servers').textContent).toContain('rust-eu-1');
  });
});

