import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { useToastStore } from '../../shell/stores/toast';
import { signedInDouble } from '../testSupport';
import { Leagues } from './Leagues';

const row = (i: number, isSelf = false) => ({ username: `p${i}`, rating: 2000 - i * 60, wins: 10 - i, losses: i, isSelf });
const cup = (over: Record<string, unknown>) =>
  ({ id: '1', title: 'Paris Winter Cup', game: 'cs2', cityId: 'paris', format: 'roundrobin', startsAt: Date.now() + 86_400_000, prizeGems: 1000, slots: 16, registered: 3, minLeague: null, status: 'open', selfRegistered: false, ...over });
const toasts = () => useToastStore.getState().toasts.map((x) => x.title);

const double = signedInDouble();
beforeEach(() => {
  useToastStore.getState().actions.reset();
});

async function mount(standings: ReturnType<typeof row>[], tournaments: ReturnType<typeof cup>[]) {
  const b = double().handle('league_standings', () => standings).handle('league_ladder', () => []).handle('league_tournament_list', () => tournaments).handle('activity_track', () => null);
  await act(async () => {
    render(<Leagues />);
  });
  return b;
}

describe('leagues screen', () => {
  it('keeps a city tournament\'s title in its own direction', async () => {
    await mount([], [cup({ id: '1', title: 'Coupe de Lille !' })]);
    fireEvent.click(screen.getByText('Tournois'));
    expect(screen.getByText('Coupe de Lille !').classList.contains('qzn-user-text')).toBe(true);
  });

  it('marks one promoted and two relegated rows out of ten, and the own zone', async () => {
    const b = await mount(Array.from({ length: 10 }, (_, i) => row(i, i === 9)), []);
    const zones = [...document.querySelectorAll('tr[data-zone]')].map((r) => r.getAttribute('data-zone'));
    expect(zones).toEqual(['promo', ...Array(7).fill('stable'), 'releg', 'releg']);
    expect(screen.getByTestId('leagues-self').textContent).toContain('Zone relégation');
    expect(b.callsOf('league_standings')).toEqual([{ token: 'tok', game: 'cs2' }]);
  });
  it('refuses a tournament above the own band before any command, and toasts by the register reply', async () => {
    // The own rating 1460 is Silver.
    const b = await mount([{ username: 'me', rating: 1460, wins: 3, losses: 2, isSelf: true }], [cup({ id: '1', minLeague: 'gold' }), cup({ id: '2', title: 'Open Cup' })]);
    b.handle('league_tournament_register', () => 'already');
    fireEvent.click(screen.getByText('Tournois'));
    await act(async () => {
      fireEvent.click(screen.getByTestId('league-tournament-1').querySelector('button')!);
    });
    expect(b.callsOf('league_tournament_register')).toEqual([]);
    expect(toasts()).toContain('Ligue Gold minimum requise');
    await act(async () => {
      fireEvent.click(screen.getByTestId('league-tournament-2').querySelector('button')!);
    });
    expect(b.callsOf('league_tournament_register')).toEqual([{ token: 'tok', tournamentId: '2' }]);
    expect(toasts()).toContain('Déjà inscrit');
    expect(b.callsOf('activity_track').map((a) => a?.feature)).toEqual(['league_tournament_register']);
  });
  it.each([
    [{ selfRegistered: true }, 'Inscrit'], [{ status: 'live' }, 'Fermé'], [{ registered: 16 }, 'Complet'], [{}, "S'inscrire"],
  ])('a card %o offers %s', async (over, label) => {
    await mount([], [cup(over)]);
    fireEvent.click(screen.getByText('Tournois'));
    expect(screen.getByTestId('league-tournament-1').querySelector('button')!.textContent).toBe(label);
  });
  it('shows the city, format and minimum band of a card from the label tables', async () => {
    await mount([], [cup({ cityId: 'seoul', format: 'bo3-doubleelim', minLeague: 'platinum' })]);
    fireEvent.click(screen.getByText('Tournois'));
    const card = screen.getByTestId('league-tournament-1').textContent ?? '';
    expect(card).toContain('Séoul, Corée');
    expect(card).toContain('Bo3 · Double elim');
    expect(card).toContain('Platinum');
  });
  it('unregisters from a tournament the player is in, and reads the list again', async () => {
    const b = await mount([], [cup({ selfRegistered: true })]);
    b.handle('league_tournament_unregister', () => null);
    fireEvent.click(screen.getByText('Tournois'));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Inscrit' }));
    });
    expect(b.callsOf('league_tournament_unregister')).toEqual([{ token: 'tok', tournamentId: '1' }]);
    expect(toasts()).toContain('Désinscrit de Paris Winter Cup');
    expect(b.callsOf('league_tournament_list')).toHaveLength(2);
  });
  it('creates a city tournament once title and date are given, and counts it', async () => {
    const b = await mount([], []);
    b.handle('league_tournament_create', (a) => cup({ id: '9', title: a?.title, game: a?.game, cityId: a?.cityId, format: a?.format, startsAt: a?.startsAt, prizeGems: a?.prizeGems, slots: a?.slots, minLeague: a?.minLeague }));
    fireEvent.click(screen.getByText('Tournois'));
    fireEvent.click(screen.getByRole('button', { name: 'Créer un tournoi' }));
    const dialog = screen.getByRole('dialog');
    const submit = () => act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Créer un tournoi' }));
    });
    await submit();
    expect(toasts()).toContain('Titre et date requis');
    expect(b.callsOf('league_tournament_create')).toEqual([]);
    fireEvent.change(within(dialog).getByPlaceholderText('Paris Winter Cup'), { target: { value: ' Lyon Night ' } });
    fireEvent.change(dialog.querySelector('input[type="datetime-local"]')!, { target: { value: '2030-01-15T18:30' } });
    fireEvent.change(within(dialog).getByRole('spinbutton'), { target: { value: '-5' } });
    await submit();
    expect(b.callsOf('league_tournament_create')).toEqual([{
      token: 'tok', title: 'Lyon Night', game: 'cs2', cityId: 'paris', format: 'bo1-singleelim', startsAt: new Date('2030-01-15T18:30').getTime(), prizeGems: 0, slots: 16, minLeague: null,
    }]);
    expect(toasts()).toContain('Tournoi créé');
    expect(b.callsOf('activity_track').map((a) => a?.feature)).toEqual(['league_tournament_create']);
  });
});
