import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { inLanguage } from '../../shell/i18n/testing';
import { toKopaFinances } from '../api';
import { flush, roomsDouble } from '../rooms/testSupport';
import { ClubManager } from './ClubManager';
import { canUpgrade } from './StadiumTab';

type Raw = Record<string, unknown>;
const { bridge: b, argsOf } = roomsDouble();

const clubRow = (o: Raw = {}) => ({
  id: 3, league_id: 12, user_id: 7, manager: 'alice', avatar_url: null, name: 'Qu3nzo FC', stadium_level: 1, budget_cents: 1_000_000_000,
  ticket_price_cents: 1500, fan_happiness: 60, board_confidence: 140, formation: '4-4-2', is_me: true, ...o,
});
const player = (id: number, o: Raw = {}) => ({
  id, club_id: 3, name: `Joueur ${id}`, position: 'MID', rating: 60, age: 24, wage_cents: 3_000_000, morale: 70, contract_seasons_left: 3, for_sale: false,
  asking_price_cents: 0, ...o,
});
const myClub = (o: Raw = {}) => ({
  club: clubRow(), players: [player(1, { position: 'GK' }), player(2)], wage_total_cents: 6_000_000, squad_rating: 61,
  next_fixture: { id: 40, round_no: 2, home_club_id: 4, away_club_id: 3, home_name: 'Les Verts', away_name: 'Qu3nzo FC', is_home: false, status: 'scheduled' },
  ...o,
});
const leagueRow = (o: Raw = {}) => ({ id: 12, code: 'KM7PQR', host_user: 7, name: 'Ligue', status: 'running', season_no: 1, max_clubs: 20, is_host: true, club_count: 2, ...o });
const fixture = (id: number, round: number, o: Raw = {}) => ({
  id, round_no: round, home_club_id: 3, away_club_id: 4, home_name: 'Qu3nzo FC', away_name: 'Les Verts', status: 'scheduled', home_goals: 0, away_goals: 0,
  played: false, ...o,
});
const played = (id: number, round: number, h: number, a: number, status = 'played') => fixture(id, round, { status, home_goals: h, away_goals: a, played: true });

/** French number formatting puts narrow spaces between thousands. */
const text = (id: string) => (screen.getByTestId(id).textContent ?? '').replace(/\s/g, ' ');

async function openManager(club: Raw = myClub()) {
  b().handle('kopa_my_club', () => club);
  const onClose = vi.fn();
  render(<ClubManager leagueId={12} onClose={onClose} />);
  await flush();
  return { onClose };
}
const tab = async (name: string) => {
  fireEvent.click(screen.getByTestId(`kopa-tab-${name}`));
  await flush();
};

describe('club manager', () => {
  it('loads the club and shows the dashboard in euros', async () => {
    await openManager();
    const manager = screen.getByTestId('kopa-manager');
    expect(manager.getAttribute('data-league-id')).toBe('12');
    expect(manager.getAttribute('data-club-id')).toBe('3');
    expect(argsOf('kopa_my_club')).toEqual([{ leagueId: 12 }]);
    expect(screen.getByTestId('kopa-club-title').textContent).toBe('Qu3nzo FC');
    expect(screen.getByTestId('kopa-squad-rating').textContent).toBe('61');
    expect(screen.getAllByRole('tab').map((t) => [t.textContent, t.getAttribute('aria-selected')])).toEqual([
      ['Tableau de bord', 'true'], ['Effectif', 'false'], ['Tactique', 'false'], ['Marché', 'false'], ['Calendrier', 'false'], ['Stade', 'false'],
    ]);
    expect(text('kopa-budget')).toBe('10 000 000 €');
    expect(text('kopa-wage-total')).toBe('60 000 €');
    expect(text('kopa-next-fixture')).toContain('Les Verts – Qu3nzo FC');
    expect(text('kopa-next-fixture')).toContain('J2 · extérieur');
    // Gauges are held to 0..100.
    expect(screen.getByRole('meter', { name: 'Direction' }).getAttribute('aria-valuenow')).toBe('100');
  });

  it('says when no match is to come', async () => {
    await openManager(myClub({ next_fixture: null }));
    expect(text('kopa-next-fixture')).toContain('Aucun match à venir (saison terminée ou non démarrée).');
  });

  it('shows a failed load in the error line, which the user dismisses', async () => {
    b().fail('kopa_my_club', '');
    render(<ClubManager leagueId={12} onClose={() => undefined} />);
    await flush();
    expect(screen.getByTestId('kopa-error').textContent).toContain('Chargement impossible.');
    fireEvent.click(screen.getByTestId('kopa-error-dismiss'));
    expect(screen.queryByTestId('kopa-error')).toBeNull();
  });

  it('renames the club in place: Enter keeps a changed trimmed name, Escape cancels without closing', async () => {
    const { onClose } = await openManager();
    b().handle('kopa_rename_club', () => clubRow({ name: 'Nouveau FC' }));
    fireEvent.click(screen.getByTestId('kopa-club-title'));
    const input = screen.getByTestId('kopa-club-title-input');
    fireEvent.change(input, { target: { value: 'Autre' } });
    fireEvent.keyDown(input, { key: 'Escape' });
    fireEvent.blur(input);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByTestId('kopa-club-title-input')).toBeNull();
    for (const same of [' Qu3nzo FC ', ' N ']) {
      fireEvent.click(screen.getByTestId('kopa-club-title'));
      fireEvent.change(screen.getByTestId('kopa-club-title-input'), { target: { value: same } });
      fireEvent.keyDown(screen.getByTestId('kopa-club-title-input'), { key: 'Enter' });
      await flush();
    }
    expect(b().callsOf('kopa_rename_club')).toEqual([]);
    fireEvent.click(screen.getByTestId('kopa-club-title'));
    const renaming = screen.getByTestId('kopa-club-title-input');
    fireEvent.change(renaming, { target: { value: '  Nouveau FC ' } });
    fireEvent.keyDown(renaming, { key: 'Enter' });
    fireEvent.blur(renaming);
    await flush();
    expect(argsOf('kopa_rename_club')).toEqual([{ clubId: 3, name: 'Nouveau FC' }]);
    expect(b().callsOf('kopa_my_club')).toHaveLength(2);
    b().fail('kopa_rename_club', '');
    fireEvent.click(screen.getByTestId('kopa-club-title'));
    fireEvent.change(screen.getByTestId('kopa-club-title-input'), { target: { value: 'Encore' } });
    fireEvent.keyDown(screen.getByTestId('kopa-club-title-input'), { key: 'Enter' });
    await flush();
    expect(screen.getByTestId('kopa-error').textContent).toContain('Renommage impossible.');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
  });
});

describe('squad tab', () => {
  it('keeps a wage to its digits, sends whole euros in cents and adds the wages up again', async () => {
    await openManager();
    await tab('squad');
    const rows = screen.getAllByTestId('kopa-player');
    expect(rows.map((r) => [r.getAttribute('data-player-id'), r.getAttribute('data-position')])).toEqual([['1', 'GK'], ['2', 'MID']]);
    const wage = within(rows[1]).getByTestId('kopa-player-wage') as HTMLInputElement;
    expect(wage.value).toBe('30000');
    // The back end keeps what was set: the club read again on a tab shows it.
    let wages = [3_000_000, 3_000_000];
    b().handle('kopa_my_club', () =>
      myClub({ players: [player(1, { position: 'GK', wage_cents: wages[0] }), player(2, { wage_cents: wages[1] })], wage_total_cents: wages[0] + wages[1] }));
    b().handle('kopa_set_player_wage', (a) => {
      wages = [wages[0], Number(a?.wageCents)];
      return player(2, { wage_cents: a?.wageCents, morale: 55 });
    });
    fireEvent.change(wage, { target: { value: '45a0b00' } });
    expect(wage.value).toBe('45000');
    fireEvent.keyDown(wage, { key: 'Enter' });
    fireEvent.blur(wage);
    await flush();
    expect(argsOf('kopa_set_player_wage')).toEqual([{ playerId: 2, wageCents: 4_500_000 }]);
    await tab('dashboard');
    expect(text('kopa-wage-total')).toBe('75 000 €');
    await tab('squad');
    const again = within(screen.getAllByTestId('kopa-player')[1]).getByTestId('kopa-player-wage') as HTMLInputElement;
    fireEvent.change(again, { target: { value: 'abc' } });
    expect(again.value).toBe('');
    fireEvent.blur(again);
    await flush();
    expect(argsOf('kopa_set_player_wage')[1]).toEqual({ playerId: 2, wageCents: 0 });
    // An unchanged field sends nothing; a refused wage comes back.
    fireEvent.blur(within(screen.getAllByTestId('kopa-player')[0]).getByTestId('kopa-player-wage'));
    b().fail('kopa_set_player_wage', '');
    const first = within(screen.getAllByTestId('kopa-player')[0]).getByTestId('kopa-player-wage') as HTMLInputElement;
    fireEvent.change(first, { target: { value: '1' } });
    fireEvent.blur(first);
    await flush();
    expect(b().callsOf('kopa_set_player_wage')).toHaveLength(3);
    expect(first.value).toBe('30000');
    expect(screen.getByTestId('kopa-error').textContent).toContain('Salaire non enregistré.');
  });

  it('renames a player with a trimmed, changed name, else puts the old one back', async () => {
    await openManager();
    await tab('squad');
    const name = within(screen.getAllByTestId('kopa-player')[0]).getByTestId('kopa-player-name') as HTMLInputElement;
    fireEvent.change(name, { target: { value: '   ' } });
    fireEvent.blur(name);
    expect(name.value).toBe('Joueur 1');
    b().handle('kopa_rename_player', () => player(1, { position: 'GK', name: 'Zizou' }));
    fireEvent.change(name, { target: { value: ' Zizou ' } });
    fireEvent.keyDown(name, { key: 'Enter' });
    await flush();
    expect(argsOf('kopa_rename_player')).toEqual([{ playerId: 1, name: 'Zizou' }]);
    expect(name.value).toBe('Zizou');
  });

  it('says when the squad is empty', async () => {
    await openManager(myClub({ players: [] }));
    await tab('squad');
    expect(screen.getByText('Effectif vide.')).toBeTruthy();
  });
});

describe('tactics tab', () => {
  it('offers the seven formations, shows a choice at once and reloads when it is refused', async () => {
    await openManager();
    await tab('tactics');
    const buttons = () => screen.getAllByTestId('kopa-formation');
    expect(buttons().map((x) => x.getAttribute('data-formation'))).toEqual(['4-4-2', '4-3-3', '3-5-2', '4-2-3-1', '5-3-2', '4-5-1', '3-4-3']);
    expect(buttons().filter((x) => x.getAttribute('aria-pressed') === 'true').map((x) => x.textContent)).toEqual(['4-4-2']);
    let answer: (v: unknown) => void = () => undefined;
    b().handle('kopa_set_formation', () => new Promise((r) => (answer = r)));
    fireEvent.click(buttons()[1]);
    expect(buttons()[1].getAttribute('aria-pressed')).toBe('true');
    answer(clubRow({ formation: '4-3-3' }));
    await flush();
    expect(argsOf('kopa_set_formation')).toEqual([{ clubId: 3, formation: '4-3-3' }]);
    b().fail('kopa_set_formation', '');
    fireEvent.click(buttons()[2]);
    await flush();
    expect(screen.getByTestId('kopa-error').textContent).toContain('Formation non enregistrée.');
    // The opening, the tab and the change each read the club.
    expect(b().callsOf('kopa_my_club')).toHaveLength(3);
    expect(buttons()[0].getAttribute('aria-pressed')).toBe('true');
  });
});

describe('market tab', () => {
  const market = (o: Raw = {}) => ({
    my_club_id: 3, budget_cents: 5_000_000,
    listings: [
      { player: player(20, { club_id: 4, name: 'Cher', rating: 80, age: 27, for_sale: true, asking_price_cents: 9_000_000 }), club_id: 4, club_name: 'Les Verts', manager: 'bob', avatar_url: null, already_offered: false },
      { player: player(21, { club_id: 4, name: 'Revu', rating: 55, for_sale: true, asking_price_cents: 0 }), club_id: 4, club_name: 'Les Verts', manager: 'bob', avatar_url: null, already_offered: true },
    ],
    my_squad: [player(1, { rating: 62 }), player(2, { for_sale: true, asking_price_cents: 7_000_000 })],
    incoming_offers: [{ transfer_id: 90, player_id: 2, player_name: 'Joueur 2', position: 'MID', rating: 60, fee_cents: 6_000_000, buyer_club_id: 4, buyer_club_name: 'Les Verts', buyer_manager: 'bob' }],
    ...o,
  });
  const message = () => text('kopa-market-message');

  it('lists, withdraws and answers offers, each answer replacing the market and the club reloaded', async () => {
    b().handle('kopa_transfer_market', () => market());
    await openManager();
    await tab('market');
    expect(screen.getByTestId('kopa-market').getAttribute('data-budget-cents')).toBe('5000000');
    expect(screen.getAllByTestId('kopa-market-mine').map((r) => r.getAttribute('data-for-sale'))).toEqual(['false', 'true']);
    expect(text('kopa-offer')).toContain('Offre de Les Verts (bob)');

    fireEvent.click(screen.getByTestId('kopa-sell'));
    const price = screen.getByTestId('kopa-price-input') as HTMLInputElement;
    expect(price.value).toBe('62000');
    fireEvent.change(price, { target: { value: '70 000x' } });
    b().handle('kopa_list_player', (a) => market({ my_squad: [player(1, { for_sale: a?.forSale, asking_price_cents: a?.askingPriceCents }), player(2)] }));
    fireEvent.keyDown(price, { key: 'Enter' });
    await flush();
    expect(argsOf('kopa_list_player')).toEqual([{ playerId: 1, askingPriceCents: 7_000_000, forSale: true }]);
    expect(message()).toBe('Joueur mis en vente.');
    expect(screen.queryByTestId('kopa-price-input')).toBeNull();
    // The opening, the tab and the change each read the club.
    expect(b().callsOf('kopa_my_club')).toHaveLength(3);

    fireEvent.click(screen.getByTestId('kopa-unlist'));
    await flush();
    expect(argsOf('kopa_list_player')[1]).toEqual({ playerId: 1, askingPriceCents: 0, forSale: false });
    expect(message()).toBe('Joueur retiré de la vente.');

    b().handle('kopa_respond_offer', (a) => market({ incoming_offers: [], my_squad: a?.accept ? [player(1)] : [player(1), player(2)] }));
    fireEvent.click(screen.getByTestId('kopa-offer-accept'));
    await flush();
    expect(argsOf('kopa_respond_offer')).toEqual([{ transferId: 90, accept: true }]);
    expect(message()).toBe('Transfert conclu.');
    expect(screen.getByText('Aucune offre sur tes joueurs pour l’instant.')).toBeTruthy();
  });

  it('refuses an offer, or says the action failed', async () => {
    b().handle('kopa_transfer_market', () => market());
    await openManager();
    await tab('market');
    b().fail('kopa_respond_offer', '');
    fireEvent.click(screen.getByTestId('kopa-offer-refuse'));
    await flush();
    expect(message()).toBe('Action impossible.');
    b().handle('kopa_respond_offer', () => market({ incoming_offers: [] }));
    fireEvent.click(screen.getByTestId('kopa-offer-refuse'));
    await flush();
    expect(argsOf('kopa_respond_offer')[1]).toEqual({ transferId: 90, accept: false });
    expect(message()).toBe('Offre refusée.');
  });

  it('offers on a listing from a field pre-filled like the price; Escape closes the field, not the dialog', async () => {
    b().handle('kopa_transfer_market', () => market());
    const { onClose } = await openManager();
    await tab('market');
    const [dear, seen] = screen.getAllByTestId('kopa-listing');
    expect(dear.textContent).toContain('Budget insuffisant');
    expect(seen.textContent).not.toContain('Budget insuffisant');
    expect(within(dear).getByTestId('kopa-offer-open').textContent).toBe('Offrir');
    expect(within(seen).getByTestId('kopa-offer-open').textContent).toBe('Revoir l’offre');
    fireEvent.click(within(seen).getByTestId('kopa-offer-open'));
    const fee = screen.getByTestId('kopa-fee-input') as HTMLInputElement;
    expect(fee.value).toBe('55000');
    fireEvent.keyDown(fee, { key: 'Escape' });
    expect(screen.queryByTestId('kopa-fee-input')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(within(dear).getByTestId('kopa-offer-open'));
    expect((screen.getByTestId('kopa-fee-input') as HTMLInputElement).value).toBe('90000');
    b().fail('kopa_make_offer', 'Budget insuffisant pour cette offre.');
    fireEvent.click(screen.getByTestId('kopa-fee-confirm'));
    await flush();
    expect(message()).toBe('Budget insuffisant pour cette offre.');
    b().fail('kopa_make_offer', '');
    fireEvent.click(screen.getByTestId('kopa-fee-confirm'));
    await flush();
    expect(message()).toBe('Offre refusée.');
    b().handle('kopa_make_offer', () => market());
    fireEvent.change(screen.getByTestId('kopa-fee-input'), { target: { value: '40000' } });
    fireEvent.click(screen.getByTestId('kopa-fee-confirm'));
    await flush();
    expect(argsOf('kopa_make_offer').at(-1)).toEqual({ playerId: 20, feeCents: 4_000_000 });
    expect(message()).toBe('Offre envoyée.');
  });

  it('says when everything is empty, and when the market cannot load', async () => {
    b().handle('kopa_transfer_market', () => market({ listings: [], my_squad: [], incoming_offers: [] }));
    await openManager();
    await tab('market');
    for (const line of ['Aucune offre sur tes joueurs pour l’instant.', 'Effectif vide — recrute des joueurs sur le marché.', 'Aucun joueur en vente dans la ligue.']) {
      expect(screen.getByText(line)).toBeTruthy();
    }
    b().fail('kopa_transfer_market', '');
    await tab('dashboard');
    await tab('market');
    expect(screen.getByText('Marché indisponible.')).toBeTruthy();
  });
});

describe('calendar tab', () => {
  const standings = [
    { rank: 1, club_id: 3, club_name: 'Qu3nzo FC', is_me: true, played: 2, wins: 2, draws: 0, losses: 0, goals_for: 5, goals_against: 1, goal_diff: 4, points: 6 },
    { rank: 2, club_id: 4, club_name: 'Les Verts', is_me: false, played: 2, wins: 0, draws: 0, losses: 2, goals_for: 1, goals_against: 5, goal_diff: -4, points: 0 },
    { rank: 3, club_id: 5, club_name: 'Nuls', is_me: false, played: 0, wins: 0, draws: 0, losses: 0, goals_for: 0, goals_against: 0, goal_diff: 0, points: 0 },
  ];
  const season = (fixtures: Raw[], league: Raw = {}) => {
    b().handle('kopa_fixtures', () => fixtures);
    b().handle('kopa_standings', () => standings);
    b().handle('kopa_lobby', () => ({ league: leagueRow(league), clubs: [] }));
  };

  it('groups the rounds, marks the one to play, and plays it with French plurals', async () => {
    season([fixture(12, 2), played(10, 1, 2, 1), played(11, 1, 0, 3, 'forfeit'), fixture(13, 2)]);
    await openManager();
    await tab('calendar');
    expect(argsOf('kopa_fixtures')).toEqual([{ leagueId: 12, seasonNo: null }]);
    const rounds = screen.getAllByTestId('kopa-round');
    expect(rounds.map((r) => [r.getAttribute('data-round'), r.getAttribute('data-next')])).toEqual([['1', null], ['2', 'true']]);
    expect(rounds[1].textContent).toContain('Journée 2');
    expect(rounds[1].textContent).toContain('à jouer');
    const scores = screen.getAllByTestId('kopa-fixture-score').map((s) => s.textContent);
    expect(scores).toEqual(['2 - 1', '0 - 3', 'vs', 'vs']);
    expect(screen.getAllByTestId('kopa-fixture')[1].textContent).toContain('0 - 3 forfait');
    expect(screen.getAllByTestId('kopa-fixture')[1].getAttribute('data-status')).toBe('forfeit');
    expect(screen.getByTestId('kopa-season-no').getAttribute('data-season')).toBe('1');
    expect(screen.getByTestId('kopa-play-round').textContent).toBe('Jouer J2');
    expect(screen.queryByTestId('kopa-close-season')).toBeNull();

    b().handle('kopa_play_due_matches', () => ({ round_no: 2, played: 2, forfeits: 1, remaining_rounds: 0 }));
    season([played(12, 2, 1, 1), played(10, 1, 2, 1), played(11, 1, 0, 3, 'forfeit'), played(13, 2, 0, 0, 'forfeit')]);
    fireEvent.click(screen.getByTestId('kopa-play-round'));
    await flush();
    expect(argsOf('kopa_play_due_matches')).toEqual([{ leagueId: 12 }]);
    expect(text('kopa-play-message')).toBe('Journée 2 jouée : 2 matchs (1 forfait). Journées restantes : 0');
    expect(screen.getByTestId('kopa-play-round').textContent).toBe('Saison finie');
    expect(screen.getByTestId('kopa-play-round')).toHaveProperty('disabled', true);
    // The opening, the tab and the change each read the club.
    expect(b().callsOf('kopa_my_club')).toHaveLength(3);
    expect(screen.getByTestId('kopa-close-season').textContent).toBe('Clôturer la saison 1 & sacrer le champion');
  });

  it.each([
    [{ round_no: 1, played: 1, forfeits: 0, remaining_rounds: 3 }, 'Journée 1 jouée : 1 match. Journées restantes : 3'],
    [{ round_no: 3, played: 3, forfeits: 2, remaining_rounds: 1 }, 'Journée 3 jouée : 3 matchs (2 forfaits). Journées restantes : 1'],
    [{ round_no: 0, played: 0, forfeits: 0, remaining_rounds: 0 }, 'Aucun match à jouer : la saison est terminée.'],
  ])('reports %o as "%s"', async (reply, line) => {
    season([fixture(10, 1)]);
    b().handle('kopa_play_due_matches', () => reply);
    await openManager();
    await tab('calendar');
    fireEvent.click(screen.getByTestId('kopa-play-round'));
    await flush();
    expect(text('kopa-play-message')).toBe(line);
  });

  it('shows the close only to the host once the last round is played, and its result', async () => {
    season([played(10, 1, 2, 1)], { is_host: false });
    await openManager();
    await tab('calendar');
    expect(screen.queryByTestId('kopa-close-season')).toBeNull();
    await tab('dashboard');
    season([played(10, 1, 2, 1)]);
    await tab('calendar');
    b().fail('kopa_advance_season', '');
    fireEvent.click(screen.getByTestId('kopa-close-season'));
    await flush();
    expect(screen.getByTestId('kopa-error').textContent).toContain('Clôture impossible.');
    b().handle('kopa_advance_season', () => ({ champion_club_id: 3, champion_name: 'Qu3nzo FC', gems_awarded: 10, new_season_no: 2, released_players: 3, fixtures_made: 2 }));
    season([fixture(20, 1)], { season_no: 2 });
    fireEvent.click(screen.getByTestId('kopa-close-season'));
    await flush();
    expect(text('kopa-close-result')).toBe('Champion : Qu3nzo FC +10 gemmes · Saison 2 générée · 3 joueurs libérés');
    expect(screen.getByTestId('kopa-season-no').getAttribute('data-season')).toBe('2');
    expect(screen.queryByTestId('kopa-close-season')).toBeNull();
  });

  it('shows an empty season and the standings with a plus before positive differences', async () => {
    season([]);
    await openManager();
    await tab('calendar');
    expect(screen.getByText('Aucun match programmé. La saison n’a pas encore démarré.')).toBeTruthy();
    expect(screen.getByTestId('kopa-play-round').textContent).toBe('Saison finie');
    expect(screen.queryByTestId('kopa-close-season')).toBeNull();
    fireEvent.click(screen.getByTestId('kopa-subtab-standings'));
    const rows = screen.getAllByTestId('kopa-standing');
    expect(rows.map((r) => [r.getAttribute('data-rank'), within(r).getByTestId('kopa-standing-diff').textContent, within(r).getByTestId('kopa-standing-points').textContent]))
      .toEqual([['1', '+4', '6'], ['2', '-4', '0'], ['3', '0', '0']]);
  });

  it('opens the replay of a played fixture in place of the calendar', async () => {
    season([played(10, 1, 1, 0)]);
    b().handle('kopa_match_replay', () => ({ fixture: played(10, 1, 1, 0), events: [] }));
    await openManager();
    await tab('calendar');
    fireEvent.click(screen.getByTestId('kopa-fixture-score'));
    await flush();
    expect(screen.getByTestId('kopa-replay').getAttribute('data-fixture-id')).toBe('10');
    fireEvent.click(screen.getByTestId('kopa-replay-back'));
    await flush();
    expect(screen.getByTestId('kopa-round')).toBeTruthy();
  });
});

describe('stadium tab', () => {
  const finances = (club: Raw = {}, o: Raw = {}) => ({
    club: clubRow(club), capacity: 8000, max_level: 5, next_upgrade_cost_cents: 500_000_000,
    ledger: [
      { id: 2, delta_cents: -92_500_000, reason: 'wage', balance_after: 1, created_at: '2026-12-27 20:00' },
      { id: 1, delta_cents: 1_200_000, reason: 'bonus', balance_after: 1, created_at: '2026-12-27 19:00' },
    ],
    ...o,
  });

  it('confirms a new ticket price only when it differs, and enlarges the stadium', async () => {
    b().handle('kopa_finances', () => finances());
    await openManager();
    await tab('stadium');
    expect(text('kopa-stadium-level')).toBe('Niv. 1 / 5');
    expect(text('kopa-capacity')).toBe('8 000 places');
    const slider = screen.getByTestId('kopa-ticket-slider');
    expect([slider.getAttribute('min'), slider.getAttribute('max'), slider.getAttribute('step')]).toEqual(['0', '20000', '500']);
    const confirm = screen.getByTestId('kopa-ticket-confirm');
    expect(confirm.textContent).toBe('Prix enregistré');
    expect(confirm).toHaveProperty('disabled', true);
    fireEvent.change(slider, { target: { value: '2500' } });
    expect(confirm.textContent).toBe('Confirmer le prix');
    b().handle('kopa_set_ticket_price', (a) => finances({ ticket_price_cents: a?.priceCents }));
    fireEvent.click(confirm);
    await flush();
    expect(argsOf('kopa_set_ticket_price')).toEqual([{ clubId: 3, priceCents: 2500 }]);
    expect(screen.getByText(/Prix du billet fixé à 25/)).toBeTruthy();
    expect(screen.getByTestId('kopa-ticket-confirm')).toHaveProperty('disabled', true);

    const rows = screen.getAllByTestId('kopa-ledger-row').map((r) => r.textContent?.replace(/\s/g, ' '));
    expect(rows).toEqual(['▼Salaires2026-12-27 20:00−925 000 €', '▲bonus2026-12-27 19:00+12 000 €']);

    expect(screen.getByText('Passe au niveau 2 : +6 000 places.')).toBeTruthy();
    b().handle('kopa_upgrade_stadium', () => finances({ stadium_level: 2 }, { capacity: 14000 }));
    fireEvent.click(screen.getByTestId('kopa-upgrade'));
    await flush();
    expect(argsOf('kopa_upgrade_stadium')).toEqual([{ clubId: 3 }]);
    expect(screen.getByText(/Stade agrandi : niveau 2, 14.000 places\./)).toBeTruthy();
  });

  it.each([
    ['en', '8,000 seats', '€10,000,000'],
    ['de', '8.000 Plätze', '10.000.000 €'],
    ['ja', '8,000', '€10,000,000'],
  ])('writes the capacity and the budget the %s way', (language, capacity, budget) =>
    inLanguage(language, async () => {
      b().handle('kopa_finances', () => finances());
      await openManager();
      await tab('stadium');
      expect(text('kopa-capacity')).toContain(capacity);
      expect((screen.getByTestId('kopa-stadium').textContent ?? '').replace(/\s/g, ' ')).toContain(budget);
    }));

  it('blocks the upgrade at the top level or below its cost, not when the cost is unknown', async () => {
    const f = (level: number, budget: number, cost: number | null) =>
      canUpgrade(toKopaFinances(finances({ stadium_level: level, budget_cents: budget }, { next_upgrade_cost_cents: cost })));
    expect([f(1, 500_000_000, 500_000_000), f(1, 499_999_999, 500_000_000), f(2, 0, null), f(5, 9e12, null), f(5, 9e12, 1)]).toEqual([true, false, true, false, false]);
    b().handle('kopa_finances', () => finances({ stadium_level: 5 }, { next_upgrade_cost_cents: null, ledger: [] }));
    await openManager();
    await tab('stadium');
    expect(screen.getByTestId('kopa-upgrade').textContent).toBe('Niveau maximum');
    expect(screen.getByTestId('kopa-upgrade')).toHaveProperty('disabled', true);
    expect(screen.getByText('Stade déjà au niveau maximum.')).toBeTruthy();
    expect(screen.getByText('Aucune opération pour l’instant.')).toBeTruthy();
  });

  it('says when the finances cannot load and when an action fails', async () => {
    b().fail('kopa_finances', '');
    await openManager();
    await tab('stadium');
    expect(screen.getByText('Finances indisponibles.')).toBeTruthy();
    b().handle('kopa_finances', () => finances());
    b().fail('kopa_upgrade_stadium', 'Budget insuffisant pour agrandir le stade.');
    await tab('dashboard');
    await tab('stadium');
    fireEvent.click(screen.getByTestId('kopa-upgrade'));
    await flush();
    expect(screen.getByTestId('kopa-error').textContent).toContain('Budget insuffisant pour agrandir le stade.');
  });
});
