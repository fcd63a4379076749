import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { BridgeDouble } from '../../shell/bridge/double';
import { signedInDouble } from '../testSupport';
import { teamMatchDetail, teamMatchMember, teamMatchSummary } from '../testing';
import { useGroupsStore } from '../../groups';
import { groupSummary } from '../../groups/testing';
import { partyFlags } from '../../parties/testing';
import { useFriendsStore } from '../../social';
import { GameStats } from './GameStats';

const double = signedInDouble();
let b: BridgeDouble;
beforeEach(() => {
  b = double();
  useGroupsStore.getState().actions.setGroups([]);
  useFriendsStore.setState({ myGame: null });
  for (const cmd of ['league_standings', 'league_ladder', 'league_tournament_list']) b.handle(cmd, () => []);
  b.handle('parties_global_list', () => []);
});

const match = (id: number) => teamMatchSummary({ match_id: id, game_slug: 'cs2', mode: '1v1', status: 'ended', winner_team: 'A', started_at: '2026-12-19T20:00:00Z', ended_at: '2026-12-19T20:30:00Z' });
const after: Record<number, number> = { 3: 1516, 2: 1500, 1: 1532 };
const palmares = () => ({ total_tournaments: 1, gold: 1, silver: 0, bronze: 0, top8: 1, by_game: [{ game: 'cs2', played: 1, best_rank: 1, gold: 1 }], entries: [{ user_id: 7, tournament_id: 4, party_id: 1, game: 'cs2', final_rank: 1, finished_at: '2026-12-19T21:00:00Z' }] });

describe('game statistics screen', () => {
  it('asks to join a game group when the player has none', async () => {
    b.handle('group_my_list', () => [groupSummary({ id: 'g1', name: 'Amis', kind: 'community', role: 'member' })]);
    render(<GameStats />);
    expect(await screen.findByText('Rejoins un groupe-jeu')).toBeTruthy();
  });

  it('shows the matchmaking record with its curve, and the palmarès', async () => {
    b.handle('group_my_list', () => [groupSummary({ id: 'g2', name: 'Counter-Strike 2', kind: 'game', role: 'member' })]);
    b.handle('group_party_flags_get', () => partyFlags({ stats: true, matchmaking: true, tournament: true }));
    b.handle('matchmaking_ratings_get', () => [{ game_slug: 'counter-strike-2', rating: 1532, games_played: 3, wins: 2 }]);
    b.handle('mm_team_match_history', () => [match(3), match(2), match(1)]);
    b.handle('mm_team_match_get', (a) => teamMatchDetail({ id: Number(a?.matchId), members: [teamMatchMember({ user_id: 7, rating_before: 1500, rating_after: after[Number(a?.matchId)] })] }));
    b.handle('tournament_v1_palmares_get', palmares);
    render(<GameStats />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Matchmaking' }));
    await waitFor(() => expect(screen.getByTestId('gamestats-winrate').textContent).toBe('67%'));
    // Oldest first: 1532, 1500, 1516 → a change of -16, one loss then one gain.
    expect(await screen.findByText(/Meilleure \(gains consécutifs\) : 1 · Pire \(pertes consécutives\) : 1/)).toBeTruthy();
    expect(screen.getByText('-16')).toBeTruthy();
    expect(b.callsOf('mm_team_match_history')[0]).toMatchObject({ userId: 7, gameSlug: 'counter-strike-2', limit: 30 });
    expect(screen.getByText('Mes derniers matchs')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Ligues & Tournois' }));
    expect(screen.getByTestId('gamestats-league').getAttribute('data-game')).toBe('cs2');
    // The embedded leagues screen is locked to the game: no game picker, and it reads that game's standings.
    await waitFor(() => expect(b.callsOf('league_standings')[0]).toMatchObject({ game: 'cs2' }));
    expect(screen.getAllByRole('combobox', { name: 'Jeu' })).toHaveLength(1);
    fireEvent.click(screen.getByRole('tab', { name: 'Palmarès' }));
    await waitFor(() => expect(screen.getByTestId('palmares-gold').textContent).toBe('1'));
  });

  it('names the detected game in the subtitle', async () => {
    useFriendsStore.setState({ myGame: 'minecraft' });
    b.handle('group_my_list', () => [groupSummary({ id: 'g3', name: 'Minecraft', kind: 'game', role: 'member' })]);
    b.handle('group_party_flags_get', () => partyFlags({ stats: true }));
    render(<GameStats />);
    expect((await screen.findByTestId('gamestats-subtitle')).textContent).toBe('Jeu détecté · Minecraft');
  });

  it('offers only the game groups whose statistics are on', async () => {
    b.handle('group_my_list', () => [groupSummary({ id: 'g1', name: 'Minecraft', kind: 'game', role: 'member' }), groupSummary({ id: 'g2', name: 'Valheim', kind: 'game', role: 'member' })]);
    b.handle('group_party_flags_get', (a) => partyFlags({ stats: a?.groupId === 'g2' }));
    render(<GameStats />);
    const picker = await screen.findByRole('combobox', { name: 'Jeu' });
    expect([...picker.querySelectorAll('option')].map((o) => o.textContent)).toEqual(['Valheim']);
  });

  it.each([
    { list: 'groups', failing: 'group_my_list', answer: () => [groupSummary({ id: 'g2', name: 'Valheim', kind: 'game', role: 'member' })], said: 'gamestats-failure', empty: 'Rejoins un groupe-jeu', shown: 'Aucun serveur Valheim à suivre' },
    { list: 'servers', failing: 'parties_global_list', answer: () => [], said: 'scope-failure', empty: 'Aucun serveur Valheim à suivre', shown: 'Aucun serveur Valheim à suivre' },
  ])('says why the $list could not be read, never that there are none, and reads them once calls answer again', async ({ failing, answer, said, empty, shown }) => {
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    b.handle('group_my_list', () => [groupSummary({ id: 'g2', name: 'Valheim', kind: 'game', role: 'member' })])
      .handle('group_party_flags_get', () => partyFlags({}))
      .handle('friends_list', () => [])
      .fail(failing, lost);
    render(<GameStats />);
    expect((await screen.findByTestId(said, {}, { timeout: 20000 })).textContent).toBe(`Lecture impossible${lost}`);
    expect(screen.queryByText(empty)).toBeNull();
    b.handle(failing, answer);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    await waitFor(() => expect(screen.queryByTestId(shown) ?? screen.queryByText(shown)).not.toBeNull(), { timeout: 20000 });
    expect(screen.queryByTestId(said)).toBeNull();
  });

  it('shows the Rocket League record in the matchmaking tab', async () => {
    b.handle('group_my_list', () => [groupSummary({ id: 'g4', name: 'Rocket League', kind: 'game', role: 'member' })]);
    b.handle('group_party_flags_get', () => partyFlags({ stats: true, matchmaking: true }));
    b.handle('matchmaking_rl_user_stats', () => ({
      user_id: 7, matches: 2, wins: 1, total_score: 601, goals: 3, assists: 1, saves: 2, shots: 5, demos: 0,
      recent: [{ match_id: 9, party_id: 4, match_no: 2, created_at: '2026-12-01T20:00:00Z', team: 1, won: true, goals: 3, assists: 1, saves: 2, shots: 5, demos: 0, score: 601 }],
    }));
    render(<GameStats />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Matchmaking' }));
    const rl = await screen.findByTestId('gamestats-rl');
    expect(rl.querySelector('[data-card="rlAverage"] strong')!.textContent).toBe('301');
    expect(rl.querySelector('tbody tr')!.textContent).toContain('Orange');
    expect(b.callsOf('mm_team_match_history')).toEqual([]);
  });

  const rlStats = () => ({
    user_id: 7, matches: 2, wins: 1, total_score: 601, goals: 3, assists: 1, saves: 2, shots: 5, demos: 0,
    recent: [{ match_id: 9, party_id: 4, match_no: 2, created_at: '2026-12-01T20:00:00Z', team: 1, won: true, goals: 3, assists: 1, saves: 2, shots: 5, demos: 0, score: 601 }],
  });
  it.each([
    // The rating unread: no figure of its own, never 0 games or 0 % won.
    { record: 'rating', game: 'Counter-Strike 2', failing: 'matchmaking_ratings_get', answer: () => [{ game_slug: 'counter-strike-2', rating: 1532, games_played: 3, wins: 2 }], said: 'gamestats-matchmaking-failure', figures: ['—', '—', '—', '—'], absent: [], shown: '67%' },
    // The matches unread: the rating read still shows, but no curve or list claims there are none.
    { record: 'matches', game: 'Counter-Strike 2', failing: 'mm_team_match_history', answer: () => [match(3), match(2), match(1)], said: 'gamestats-matchmaking-failure', figures: ['1532', '3', '2', '67%'], absent: ['Pas encore assez de matchs pour tracer une courbe.', 'Mes derniers matchs'], shown: 'Mes derniers matchs' },
    { record: 'Rocket League record', game: 'Rocket League', failing: 'matchmaking_rl_user_stats', answer: rlStats, said: 'gamestats-rl-failure', figures: null, absent: [/Aucun match Rocket League/], shown: '50%' },
    { record: 'palmarès', game: 'Counter-Strike 2', tab: 'Palmarès', failing: 'tournament_v1_palmares_get', answer: palmares, said: 'gamestats-palmares-failure', figures: null, absent: [/Palmarès tournois/], shown: 'Palmarès tournois · 1' },
  ])('says why the $record could not be read, never that there is none, and reads it once calls answer again', async ({ game, tab = 'Matchmaking', failing, answer, said, figures, absent, shown }) => {
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    b.handle('group_my_list', () => [groupSummary({ id: 'g5', name: game, kind: 'game', role: 'member' })])
      .handle('group_party_flags_get', () => partyFlags({ stats: true, matchmaking: true }))
      .handle('friends_list', () => [])
      .handle('matchmaking_ratings_get', () => [{ game_slug: 'counter-strike-2', rating: 1532, games_played: 3, wins: 2 }])
      .handle('mm_team_match_history', () => [match(3), match(2), match(1)])
      .handle('mm_team_match_get', (a) => teamMatchDetail({ id: Number(a?.matchId), members: [teamMatchMember({ user_id: 7, rating_before: 1500, rating_after: after[Number(a?.matchId)] })] }))
      .handle('matchmaking_rl_user_stats', rlStats)
      .handle('tournament_v1_palmares_get', palmares)
      .fail(failing, lost);
    render(<GameStats />);
    fireEvent.click(await screen.findByRole('tab', { name: tab }));
    const failure = await screen.findByTestId(said, {}, { timeout: 20000 });
    expect(failure.textContent).toMatch(new RegExp(`^Lecture impossible.*${lost}$`));
    if (figures) expect([...screen.getByTestId('gamestats-matchmaking').querySelectorAll('.qzn-gamestats-cards strong')].map((f) => f.textContent)).toEqual(figures);
    for (const empty of absent) expect(screen.queryByText(empty)).toBeNull();
    b.handle(failing, answer);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    await waitFor(() => expect(screen.getByText(shown)).toBeTruthy(), { timeout: 20000 });
    expect(screen.queryByTestId(said)).toBeNull();
  });

  it('hides the tabs a group switched off', async () => {
    b.handle('group_my_list', () => [groupSummary({ id: 'g3', name: 'Minecraft', kind: 'game', role: 'member' })]);
    b.handle('group_party_flags_get', () => partyFlags({ stats: true, matchmaking: false, tournament: false }));
    render(<GameStats />);
    await screen.findByRole('tab', { name: 'Serveurs' });
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['Serveurs', 'Ligues & Tournois']);
    fireEvent.click(screen.getByRole('tab', { name: 'Ligues & Tournois' }));
    expect(screen.getByText('Pas de ligue pour Minecraft')).toBeTruthy();
  });
});
