import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { partyRecord } from '../../parties/testing';
import { useAuthStore } from '../../shell/stores/auth';
import { signedInDouble } from '../testSupport';
import { GroupTournamentsBlock } from './GroupTournamentsBlock';
import { GroupTournamentsTab } from './GroupTournamentsTab';
import { fr } from './texts';

const tour = (id: string, state: string, over: Record<string, unknown> = {}) => ({
  id: Number(id), group_id: 'g1', created_by: 1, game: 'cs2', format: 'single_elimination', max_participants: 4, team_size: 1, state,
  starts_at: '2030-01-15 18:00:00', finished_at: null, champion_party_id: null, created_at: '', ...over,
});
const entry = (partyId: number, title: string, over: Record<string, unknown> = {}) => ({
  tournament_id: 5, party_id: partyId, registered_at: '', checked_in: false, checked_in_at: null, seed: null, avg_elo_at_seed: null,
  eliminated_at: null, final_rank: null, party_title: title, ...over,
});
const party = (id: number, over: Record<string, unknown> = {}) => partyRecord({ id, host_user_id: 7, title: `Party ${id}`, game_slug: 'cs2', status: 'open', current_count: 1, capacity: 5, ...over });

const double = signedInDouble();
afterEach(() => vi.useRealTimers());

async function mount(manageGuild = false) {
  await act(async () => {
    render(<GroupTournamentsTab groupId="g1" manageGuild={manageGuild} />);
  });
}
const openRow = async (id: string) => {
  await act(async () => {
    fireEvent.click(within(screen.getByTestId(`gt-row-${id}`)).getAllByRole('button')[0]);
  });
};

describe('group tournaments tab', () => {
  it('asks for a session first', () => {
    useAuthStore.setState({ token: null });
    render(<GroupTournamentsTab groupId="g1" manageGuild />);
    expect(screen.getByText('Connecte-toi pour accéder aux tournois.')).toBeTruthy();
  });
  it('creates in three steps, sends the local start in UTC and lists the new tournament first, open for registration', async () => {
    const b = double()
      .handle('tournament_v1_list_by_group', () => [tour('1', 'finished')])
      .handle('tournament_v1_participants_list', () => [])
      .handle('group_party_list', () => [])
      .handle('tournament_v1_create', () => tour('2', 'registration'))
      .handle('activity_track', () => null);
    await mount(true);
    expect(b.callsOf('tournament_v1_list_by_group')).toEqual([{ token: 'tok', groupId: 'g1', limit: 50 }]);
    fireEvent.click(screen.getByText('Créer un tournoi'));
    expect(screen.getByRole('button', { name: /Round-robin \(poule\)/ }).textContent).toContain('Toutes les équipes s\'affrontent. ≤ 8 idéal.');
    fireEvent.click(screen.getByText('Suivant'));
    fireEvent.change(screen.getByTestId('gt-start'), { target: { value: '2030-01-15T18:30' } });
    fireEvent.click(screen.getByText('Suivant'));
    expect(screen.getByLabelText('Résumé').textContent).toContain('Élimination directe');
    await act(async () => {
      fireEvent.click(screen.getByText('Créer'));
    });
    const local = new Date('2030-01-15T18:30');
    const p = (n: number) => String(n).padStart(2, '0');
    const utc = `${local.getUTCFullYear()}-${p(local.getUTCMonth() + 1)}-${p(local.getUTCDate())} ${p(local.getUTCHours())}:${p(local.getUTCMinutes())}:00`;
    expect(b.callsOf('tournament_v1_create')).toEqual([{ token: 'tok', groupId: 'g1', game: 'cs2', format: 'single_elimination', maxParticipants: 8, teamSize: 5, startsAt: utc }]);
    expect(b.callsOf('activity_track').map((a) => a?.feature)).toEqual(['tournament_v1_create']);
    const rows = screen.getAllByTestId(/^gt-row-/).map((r) => r.getAttribute('data-testid'));
    expect(rows).toEqual(['gt-row-2', 'gt-row-1']);
    expect(screen.getByTestId('gt-registration').textContent).toContain('0 / 4 équipes inscrites');
  });
  it('counts down to the start every second during check-in', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.UTC(2030, 0, 15, 17, 58, 30));
    double()
      .handle('tournament_v1_list_by_group', () => [tour('3', 'check_in')])
      .handle('tournament_v1_participants_list', () => [])
      .handle('group_party_list', () => []);
    await mount();
    await openRow('3');
    const clock = () => screen.getByTestId('gt-checkin').querySelector('.qzn-gt-countdown')?.textContent;
    expect(clock()).toBe('01:30');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2_000);
    });
    expect(clock()).toBe('01:28');
  });
  it('lets a host check in a waiting party during check-in', async () => {
    const b = double()
      .handle('tournament_v1_list_by_group', () => [tour('3', 'check_in')])
      .handle('tournament_v1_participants_list', () => [entry(10, 'Mine'), entry(11, 'Other', { checked_in: true })])
      .handle('group_party_list', () => [party(10, { title: 'Mine' })])
      .handle('tournament_v1_checkin_party', () => null);
    await mount();
    await openRow('3');
    const panel = screen.getByTestId('gt-checkin');
    expect(panel.textContent).toContain('1 / 2 équipes ont check-in · seuil 50 % requis pour démarrer.');
    const buttons = panel.querySelectorAll('button');
    expect(buttons).toHaveLength(1);
    await act(async () => {
      fireEvent.click(buttons[0]);
    });
    expect(b.callsOf('tournament_v1_checkin_party')).toEqual([{ token: 'tok', tournamentId: 3, partyId: 10 }]);
  });

  // A party's size is its member count (`current_count`), not its capacity.
  it.each<[string, Record<string, unknown>[], string[]]>([
    ['a 4-member party of a 5v5 tournament', [party(20, { current_count: 4, capacity: 5 })], []],
    ['a full 5-member party', [party(21, { current_count: 5, capacity: 5 })], ['Party 21']],
    ['a bigger party of another game or host', [party(22, { current_count: 6, game_slug: 'rust' }), party(23, { current_count: 5, host_user_id: '8' })], []],
    ['the game slug in capitals', [party(24, { current_count: 5, game_slug: 'CS2' })], ['Party 24']],
  ])('registration lists %s as eligible or not', async (_name, parties, titles) => {
    double()
      .handle('tournament_v1_list_by_group', () => [tour('4', 'registration', { team_size: 5 })])
      .handle('tournament_v1_participants_list', () => [])
      .handle('group_party_list', () => parties);
    await mount();
    await openRow('4');
    const panel = screen.getByTestId('gt-registration');
    expect(within(panel).queryAllByRole('listitem').map((li) => li.firstChild?.textContent?.trim())).toEqual(titles);
    expect(within(panel).queryAllByRole('listitem').every((li) => (li.firstChild as Element).classList.contains('qzn-user-text'))).toBe(true);
    if (titles.length === 0) expect(panel.textContent).toContain('il faut une partie Counter-Strike 2 que tu héberges avec au moins 5 membres.');
  });

  it('registers and unregisters an eligible party, reading the participants again', async () => {
    let registered = false;
    const b = double()
      .handle('tournament_v1_list_by_group', () => [tour('4', 'registration', { team_size: 5 })])
      .handle('tournament_v1_participants_list', () => (registered ? [entry(21, 'Party 21')] : []))
      .handle('group_party_list', () => [party(21, { current_count: 5 })])
      .handle('tournament_v1_register_party', () => {
        registered = true;
        return null;
      })
      .handle('tournament_v1_unregister_party', () => {
        registered = false;
        return null;
      });
    await mount();
    await openRow('4');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Inscrire' }));
    });
    expect(b.callsOf('tournament_v1_register_party')).toEqual([{ token: 'tok', tournamentId: 4, partyId: 21 }]);
    expect(screen.getByTestId('gt-registration').textContent).toContain('1 / 4 équipes inscrites');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Désinscrire' }));
    });
    expect(b.callsOf('tournament_v1_unregister_party')).toEqual([{ token: 'tok', tournamentId: 4, partyId: 21 }]);
    expect(screen.getByRole('button', { name: 'Inscrire' })).toBeTruthy();
  });
});

describe('tournament detail', () => {
  const participants = [
    entry(10, 'Alpha', { seed: 1, avg_elo_at_seed: 1620, final_rank: 1 }),
    entry(11, 'Bravo', { seed: 4, avg_elo_at_seed: 1410, final_rank: 2 }),
    entry(12, 'Charlie', { seed: 2, avg_elo_at_seed: 1580, final_rank: 3 }),
    entry(13, 'Delta', { final_rank: 3 }),
  ];
  const match = (id: string, round: number, position: number, a: string | null, b: string | null, over: Record<string, unknown> = {}) => ({
    id, tournament_id: 5, bracket: 'winners', round, position, slot1_party_id: a === null ? null : Number(a), slot2_party_id: b === null ? null : Number(b),
    winner_party_id: null, next_winner_match_id: null, next_loser_match_id: null, mm_match_id: null, state: 'pending', started_at: null, finished_at: null, ...over,
  });

  it('shows the champion, the podium, the bracket by round and the seeds of a finished tournament', async () => {
    double()
      .handle('tournament_v1_list_by_group', () => [tour('5', 'finished', { champion_party_id: 10 })])
      .handle('tournament_v1_get', () => tour('5', 'finished', { champion_party_id: 10 }))
      .handle('tournament_v1_participants_list', () => participants)
      .handle('tournament_v1_matches_list', () => [
        match('3', 2, 1, '10', '11', { winner_party_id: 10, state: 'finished' }),
        match('2', 1, 2, '11', '12', { winner_party_id: 11, state: 'finished' }),
        match('1', 1, 1, '10', '13', { winner_party_id: 10, state: 'finished' }),
      ]);
    await mount();
    await openRow('5');
    const detail = screen.getByTestId('gt-detail');
    expect(screen.getByRole('dialog').querySelector('h2')?.textContent).toBe('Tournoi #5 · Counter-Strike 2');
    expect(detail.textContent).toContain('Champion : 🏆 Alpha');
    expect([...detail.querySelectorAll('.qzn-gt-podium li')].map((li) => li.querySelector('strong')?.textContent)).toEqual(['1er · Or', '2e · Argent', '3e · Bronze']);
    expect([...detail.querySelectorAll('.qzn-gt-bracket h5')].map((h) => h.textContent)).toEqual(['WB · Round 1', 'WB · Round 2']);
    expect([...detail.querySelectorAll('[data-testid^="gt-match-"]')].map((m) => m.getAttribute('data-testid'))).toEqual(['gt-match-1', 'gt-match-2', 'gt-match-3']);
    expect(screen.getByTestId('gt-match-3').querySelector('.won')?.textContent).toBe('Alpha ✓');
    expect(detail.textContent).toContain('Delta · Non seedé');
    expect(detail.textContent).toContain('Bravo · Seed #4 · 1410');
  });

  it('ranks a round robin in a standings table', async () => {
    const rr = tour('6', 'running', { format: 'round_robin' });
    double()
      .handle('tournament_v1_list_by_group', () => [rr])
      .handle('tournament_v1_get', () => rr)
      .handle('tournament_v1_participants_list', () => participants.slice(0, 3).map((p) => ({ ...p, final_rank: null })))
      .handle('tournament_v1_matches_list', () => [
        match('1', 1, 1, '10', '11', { bracket: 'round_robin', winner_party_id: 11, state: 'finished' }),
        match('2', 1, 2, '12', '10', { bracket: 'round_robin', winner_party_id: 12, state: 'finished' }),
      ]);
    await mount();
    await openRow('6');
    const table = screen.getByRole('table', { name: 'Classement' });
    expect([...table.querySelectorAll('th')].map((th) => th.textContent)).toEqual(['#', 'Équipe', 'J', 'V', 'D', 'Pts']);
    expect([...table.querySelectorAll('tbody tr')].map((tr) => tr.children[1].textContent)).toEqual(['Bravo', 'Charlie', 'Alpha']);
    // The parties' titles, written by their hosts, keep their own direction.
    expect([...table.querySelectorAll('tbody tr')].every((tr) => tr.children[1].querySelector('.qzn-user-text'))).toBe(true);
    // A running tournament has no podium yet.
    expect(screen.getByTestId('gt-detail').querySelector('.qzn-gt-podium')).toBeNull();
  });

  it('reads the matches and the tournament again every 10 s, keeping the last state when a read fails', async () => {
    vi.useFakeTimers();
    let state = 'running';
    let failing = false;
    const b = double()
      .handle('tournament_v1_list_by_group', () => [tour('7', 'running')])
      .handle('tournament_v1_get', () => tour('7', state, state === 'finished' ? { champion_party_id: 10 } : {}))
      .handle('tournament_v1_participants_list', () => participants.slice(0, 2))
      .handle('tournament_v1_matches_list', () => {
        if (failing) throw new Error('Base indisponible');
        return [match('1', 1, 1, '10', '11', state === 'finished' ? { winner_party_id: 10, state: 'finished' } : { state: 'running', mm_match_id: 77 })];
      });
    await mount();
    await openRow('7');
    expect(screen.getByTestId('gt-match-1').textContent).toContain('Match en jeu (mm #77)');
    const counts = () => ['tournament_v1_get', 'tournament_v1_matches_list', 'tournament_v1_participants_list'].map((c) => b.callsOf(c).length);
    expect(counts()).toEqual([1, 1, 1]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(9_000);
    });
    expect(counts()).toEqual([1, 1, 1]);
    state = 'finished';
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1_000);
    });
    expect(counts()).toEqual([2, 2, 1]);
    expect(screen.getByTestId('gt-detail').textContent).toContain('Champion : 🏆 Alpha');
    expect(screen.getByTestId('gt-match-1').querySelector('.won')?.textContent).toBe('Alpha ✓');
    failing = true;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10_000);
    });
    expect(b.callsOf('tournament_v1_matches_list')).toHaveLength(3);
    expect(screen.getByTestId('gt-match-1').querySelector('.won')?.textContent).toBe('Alpha ✓');
    // Closing the detail stops the poll.
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Fermer la fenêtre' }));
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(30_000);
    });
    expect(b.callsOf('tournament_v1_matches_list')).toHaveLength(3);
  });
});

describe('group home tournaments block', () => {
  it('shows four tournaments, running first, with the home labels, and opens the tab', async () => {
    const b = double().handle('tournament_v1_list_by_group', () => [
      tour('1', 'finished'), tour('2', 'registration', { starts_at: '2030-01-16 18:00:00' }), tour('3', 'running', { team_size: 5 }),
      tour('4', 'draft'), tour('5', 'registration', { starts_at: '2030-01-15 18:00:00' }), tour('6', 'check_in'),
    ]);
    const opened: string[] = [];
    await act(async () => {
      render(<GroupTournamentsBlock groupId="g1" onOpen={() => opened.push('tab')} />);
    });
    expect(b.callsOf('tournament_v1_list_by_group')).toEqual([{ token: 'tok', groupId: 'g1', limit: 10 }]);
    const items = within(screen.getByTestId('gp-tournois-block')).getAllByRole('button').map((x) => x.textContent?.split(' · ').slice(0, 3).join(' · '));
    expect(items).toEqual(['Counter-Strike 2 · 5v5 · En cours', 'Counter-Strike 2 · 1v1 · Check-in', 'Counter-Strike 2 · 1v1 · Inscriptions', 'Counter-Strike 2 · 1v1 · Inscriptions']);
    fireEvent.click(screen.getByRole('button', { name: 'Voir tout' }));
    expect(opened).toEqual(['tab']);
  });
});

describe('group tournaments whose list could not be read', () => {
  const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
  it.each([
    { name: 'the tab', show: () => render(<GroupTournamentsTab groupId="g1" manageGuild={false} />), failure: 'group-tournaments-failure', row: 'gt-row-1' },
    { name: 'the group home block', show: () => render(<GroupTournamentsBlock groupId="g1" onOpen={() => undefined} />), failure: 'gp-tournois-failure', row: 'gp-tournois-block' },
  ])('$name says why, never that there is none, and lists them once calls answer again', async ({ show, failure, row }) => {
    const b = double().fail('tournament_v1_list_by_group', lost).handle('friends_list', () => []);
    await act(async () => {
      show();
    });
    expect(screen.getByTestId(failure).textContent).toContain(lost);
    expect(screen.queryByText(fr.groupTournaments.none)).toBeNull();
    b.handle('tournament_v1_list_by_group', () => [tour('1', 'registration')]);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    await screen.findByTestId(row);
    expect(screen.queryByTestId(failure)).toBeNull();
  });
});

