import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { LocalTournament } from '../../generated/competition.records';
import { useRconServersStore } from '../../servers';
import { useGeoscopeStore } from '../../shell/geoscope';
import { useToastStore } from '../../shell/stores/toast';
import { signedInDouble } from '../testSupport';
import { toSimpleTournament } from './api';
import { resetTournamentsForTests, useTournamentsStore } from './store';
import { Tournaments } from './Tournaments';

const cup = (id: string, over: Record<string, unknown> = {}): LocalTournament => ({ id, name: `Cup ${id}`, game: 'cs2', max_players: 4, format: 'single_elimination', status: 'open', owner_id: '7', created_at: '2026-12-20 10:00:00', ...over });
const toasts = () => useToastStore.getState().toasts.map((x) => ({ title: x.title, description: x.description }));

const double = signedInDouble();
beforeEach(() => {
  resetTournamentsForTests();
  useToastStore.getState().actions.reset();
  useGeoscopeStore.getState().clearToWorld();
  useRconServersStore.setState({ servers: [] });
});

async function mount(list: LocalTournament[]) {
  const b = double().handle('tournament_list', () => list).handle('activity_track', () => null);
  await act(async () => {
    render(<Tournaments />);
  });
  return b;
}
const card = (id: string) => screen.getByTestId(`tournament-${id}`);

describe('tournaments screen', () => {
  it('lists the tournaments of the navigation scope, and widens an empty scope to the world', async () => {
    useGeoscopeStore.getState().setCity('Lyon', { country: 'France' });
    // The place of a tournament is the planner's own: no reply carries one.
    await mount([]);
    await act(async () => {
      useTournamentsStore.setState({
        tournaments: [{ ...toSimpleTournament(cup('1')), city: 'Paris', country: 'France' }, { ...toSimpleTournament(cup('2')), city: 'lyon', country: 'France' }],
      });
    });
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Tournois · Lyon');
    expect(screen.getAllByTestId(/^tournament-/).map((x) => x.getAttribute('data-testid'))).toEqual(['tournament-2']);
    await act(async () => {
      useGeoscopeStore.getState().setCity('Berlin', { country: 'Allemagne' });
    });
    expect(screen.getByText('Aucun tournoi à Berlin')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Monde entier' }));
    expect(screen.getAllByTestId(/^tournament-/)).toHaveLength(2);
  });

  it('keeps a tournament\'s name in its own direction, on its card', async () => {
    await mount([cup('1', { name: 'Tournoi du vendredi !' })]);
    expect(within(card('1')).getByText('Tournoi du vendredi !').classList.contains('qzn-user-text')).toBe(true);
  });

  it('offers the creation when there is no tournament at all', async () => {
    await mount([]);
    expect(screen.getByText('Aucun tournoi pour l\'instant')).toBeTruthy();
    fireEvent.click(within(screen.getByText('Aucun tournoi pour l\'instant').parentElement!).getByRole('button', { name: 'Créer un tournoi' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('shows a card with its game, format and status, and no server choice without RCON servers', async () => {
    await mount([cup('1', { game: 'rocket_league', format: 'double_elimination', status: 'in_progress' }), cup('2', { game: 'tetris' })]);
    expect(card('1').textContent).toContain('Rocket League · Élim. double');
    expect(card('1').textContent).toContain('En cours');
    expect(card('1').textContent).toContain('0 / 4');
    expect(card('1').textContent).toContain('Aucun serveur RCON configuré');
    // A game the screen does not know reads as "Autre".
    expect(card('2').textContent).toContain('Autre · Élim. simple');
  });

  it('creates a tournament: checks the name, sends the choices, toasts, puts it first and resets the form', async () => {
    const b = await mount([cup('1')]);
    b.handle('tournament_create', (a) => cup('9', { name: a?.name, game: a?.game, max_players: a?.maxPlayers, format: a?.format }));
    fireEvent.click(screen.getByRole('button', { name: 'Créer un tournoi' }));
    const dialog = () => screen.getByRole('dialog');
    await act(async () => {
      fireEvent.click(within(dialog()).getAllByRole('button', { name: 'Créer un tournoi' }).at(-1)!);
    });
    expect(within(dialog()).getByRole('alert').textContent).toBe('Le nom du tournoi est obligatoire.');
    fireEvent.change(within(dialog()).getByPlaceholderText('ex : Qu3nzo Cup #1'), { target: { value: `  ${'x'.repeat(90)}` } });
    expect(within(dialog()).getByText('80/80')).toBeTruthy();
    fireEvent.change(within(dialog()).getByPlaceholderText('ex : Qu3nzo Cup #1'), { target: { value: ' Lyon Cup ' } });
    fireEvent.click(within(dialog()).getByRole('button', { name: /Rocket League/ }));
    fireEvent.click(within(dialog()).getByRole('button', { name: '16' }));
    fireEvent.click(within(dialog()).getByRole('button', { name: /Double élimination/ }));
    await act(async () => {
      fireEvent.click(within(dialog()).getAllByRole('button', { name: 'Créer un tournoi' }).at(-1)!);
    });
    expect(b.callsOf('tournament_create')).toEqual([{ token: 'tok', name: 'Lyon Cup', game: 'rocket_league', maxPlayers: 16, format: 'double_elimination' }]);
    expect(b.callsOf('activity_track').map((a) => a?.feature)).toEqual(['tournament_create']);
    expect(toasts().map((x) => x.title)).toContain('Tournoi créé');
    expect(screen.getAllByTestId(/^tournament-/).map((x) => x.getAttribute('data-testid'))).toEqual(['tournament-9', 'tournament-1']);
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Créer un tournoi' }));
    expect((within(dialog()).getByPlaceholderText('ex : Qu3nzo Cup #1') as HTMLInputElement).value).toBe('');
    expect(within(dialog()).getAllByRole('button', { pressed: true }).map((x) => x.textContent)).toEqual(['🔫 Counter-Strike 2', '8', expect.stringContaining('Élimination simple')]);
  });

  it('keeps the dialog open with the refusal when the creation fails', async () => {
    const b = await mount([]);
    b.fail('tournament_create', 'Nom déjà pris.');
    fireEvent.click(screen.getAllByRole('button', { name: 'Créer un tournoi' })[0]);
    fireEvent.change(screen.getByPlaceholderText('ex : Qu3nzo Cup #1'), { target: { value: 'Cup' } });
    await act(async () => {
      fireEvent.click(within(screen.getByRole('dialog')).getAllByRole('button', { name: 'Créer un tournoi' }).at(-1)!);
    });
    expect(within(screen.getByRole('dialog')).getByRole('alert').textContent).toBe('Nom déjà pris.');
  });

  it('assigns a configured server, and shows a refusal in the banner until it is closed', async () => {
    useRconServersStore.setState({ servers: [{ id: 's1', name: 'Arena', host: '10.0.0.2', port: 27015, game: 'cs2' }, { id: 's2', name: 'Backup', host: '10.0.0.3', port: 27015, game: 'cs2' }] });
    const b = await mount([cup('1')]);
    b.handle('tournament_assign_server', (a) => {
      if (a?.serverId === 's2') throw new Error('Serveur injoignable.');
      return null;
    });
    const select = within(card('1')).getByRole('combobox', { name: 'Serveur' });
    expect([...select.querySelectorAll('option')].map((o) => o.textContent)).toEqual(['Aucun serveur dédié', 'Arena · 10.0.0.2:27015', 'Backup · 10.0.0.3:27015']);
    await act(async () => {
      fireEvent.change(select, { target: { value: 's1' } });
    });
    expect(b.callsOf('tournament_assign_server')).toEqual([{ tournamentId: '1', serverId: 's1' }]);
    expect(toasts()).toContainEqual({ title: 'Serveur assigné', description: 'Arena lié au tournoi « Cup 1 ».' });
    await act(async () => {
      fireEvent.change(select, { target: { value: 's2' } });
    });
    expect(screen.getByRole('alert').textContent).toContain('Serveur injoignable.');
    fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('draws the bracket generated for the size and format, and generates it once', async () => {
    const b = await mount([cup('1', { max_players: 4 })]);
    b.handle('tournament_generate_bracket', () => ({
      tournament_id: '1', format: 'single_elimination', participants: 4, wb_rounds: 2, lb_rounds: 0,
      matches: [
        { id: 'm1', bracket: 'winners', round: 1, position: 1, slot1_seed: 1, slot2_seed: 4, next_winner_match_id: 'm3', next_loser_match_id: null },
        { id: 'm2', bracket: 'winners', round: 1, position: 2, slot1_seed: 2, slot2_seed: 3, next_winner_match_id: 'm3', next_loser_match_id: null },
        { id: 'm3', bracket: 'winners', round: 2, position: 1, slot1_seed: null, slot2_seed: null, next_winner_match_id: null, next_loser_match_id: null },
      ],
    }));
    for (let i = 0; i < 2; i++) {
      await act(async () => {
        fireEvent.click(within(card('1')).getByRole('button', { name: 'Bracket' }));
      });
      const view = screen.getByTestId('bracket-view');
      expect(view.querySelector('h4')?.textContent).toBe('Bracket — Élimination simple · 4 joueurs · 2 rounds');
      expect([...view.querySelectorAll('svg > text')].map((x) => x.textContent)).toEqual(['Round 1', 'Finale']);
      expect(view.querySelector('[data-match="m1"]')?.textContent).toBe('Seed 1Seed 4');
      expect(view.querySelector('[data-match="m3"]')?.textContent).toBe('TBDTBD');
      // The name its organiser gave it heads the dialog as an isolated run.
      expect(within(screen.getByRole('dialog')).getByRole('heading', { level: 2 }).textContent).toBe('\u2068Cup 1\u2069');
      fireEvent.click(screen.getByRole('button', { name: 'Fermer la fenêtre' }));
    }
    expect(b.callsOf('tournament_generate_bracket')).toEqual([{ tournamentId: '1', participants: 4, format: 'single_elimination' }]);
  });

  it('builds a roster up to the size, scores it, seeds it and drops the seeds when a player leaves', async () => {
    const b = await mount([cup('1', { max_players: 4 })]);
    b.handle('tournament_seed_players', (a) =>
      [...(a?.players as { id: string; username: string; score: number }[])].sort((x, y) => y.score - x.score).map((p, i) => ({ ...p, seed: i + 1 })));
    fireEvent.click(within(card('1')).getByRole('button', { name: 'Roster' }));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('Ajoute au moins 2 joueurs.');
    const add = (pseudo: string, score: string) => {
      fireEvent.change(within(dialog).getByLabelText('Pseudo'), { target: { value: pseudo } });
      fireEvent.change(within(dialog).getByLabelText('Score'), { target: { value: score } });
      fireEvent.click(within(dialog).getByRole('button', { name: 'Ajouter' }));
    };
    add('Ana', '');
    expect(within(dialog).getByRole('button', { name: 'Auto-seed' }).hasAttribute('disabled')).toBe(true);
    add('Bob', '150');
    add('Cid', '-3');
    add('Dan', '70');
    expect(dialog.textContent).toContain('4 / 4');
    expect(dialog.textContent).toContain('Roster complet.');
    expect(dialog.textContent).toContain('Prêt à auto-seeder.');
    await act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Auto-seed' }));
    });
    expect((b.callsOf('tournament_seed_players')[0]?.players as { score: number }[]).map((p) => p.score)).toEqual([50, 100, 0, 70]);
    expect(b.callsOf('tournament_seed_players')[0]?.maxPlayers).toBe(4);
    expect(toasts()).toContainEqual({ title: 'Seeds calculés', description: '4 joueurs classés par skill — bracket prêt.' });
    expect(within(dialog).getAllByRole('listitem').map((li) => li.textContent?.replace(' ×', ''))).toEqual(['#1 Bob · 100', '#2 Dan · 70', '#3 Ana · 50', '#4 Cid · 0']);
    expect(dialog.textContent).toContain('Bracket seeded — 4 joueur(s) classés par skill.');
    fireEvent.click(within(dialog).getAllByRole('button', { name: 'Retirer' })[0]);
    expect(dialog.textContent).toContain('Prêt à auto-seeder.');
    expect(within(card('1')).getByText('0 / 4')).toBeTruthy();
  });
});
