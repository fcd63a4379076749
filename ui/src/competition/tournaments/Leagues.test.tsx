import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import { leaguesApi, toLeagueTournament } from './api';
import { Leagues } from './Leagues';

const row = (i: number, isSelf = false) => ({ username: `p${i}`, rating: 2000 - i * 60, wins: 10 - i, losses: i, isSelf });
const cup = (over: Record<string, unknown>) =>
  toLeagueTournament({ id: '1', title: 'Paris Winter Cup', game: 'cs2', cityId: 'paris', format: 'roundrobin', startsAt: Date.now() + 86_400_000, prizeGems: 1000, slots: 16, registered: 3, minLeague: null, status: 'open', selfRegistered: false, ...over });
const toasts = () => useToastStore.getState().toasts.map((x) => x.title);

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  useToastStore.getState().actions.reset();
  useAuthStore.setState({ token: 'tok' });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useAuthStore.setState({ token: null });
});

async function mount(standings: ReturnType<typeof row>[], tournaments: ReturnType<typeof cup>[]) {
  vi.spyOn(leaguesApi, 'standings').mockResolvedValue(standings);
  vi.spyOn(leaguesApi, 'ladder').mockResolvedValue([]);
  vi.spyOn(leaguesApi, 'tournaments').mockResolvedValue(tournaments);
  await act(async () => {
    render(<Leagues />);
  });
}

describe('leagues screen', () => {
  it('marks one promoted and two relegated rows out of ten, and the own zone', async () => {
    await mount(Array.from({ length: 10 }, (_, i) => row(i, i === 9)), []);
    const zones = [...document.querySelectorAll('tr[data-zone]')].map((r) => r.getAttribute('data-zone'));
    expect(zones).toEqual(['promo', ...Array(7).fill('stable'), 'releg', 'releg']);
    expect(screen.getByTestId('leagues-self').textContent).toContain('Zone relégation');
  });
  it('refuses a tournament above the own band before any command, and toasts by the register reply', async () => {
    // The own rating 1460 is Silver.
    await mount([{ username: 'me', rating: 1460, wins: 3, losses: 2, isSelf: true }], [cup({ id: '1', minLeague: 'gold' }), cup({ id: '2', title: 'Open Cup' })]);
    const register = vi.spyOn(leaguesApi, 'register').mockResolvedValue('already');
    fireEvent.click(screen.getByText('Tournois'));
    await act(async () => {
      fireEvent.click(screen.getByTestId('league-tournament-1').querySelector('button')!);
    });
    expect(register).not.toHaveBeenCalled();
    expect(toasts()).toContain('Ligue Gold minimum requise');
    await act(async () => {
      fireEvent.click(screen.getByTestId('league-tournament-2').querySelector('button')!);
    });
    expect(register).toHaveBeenCalledWith('2');
    expect(toasts()).toContain('Déjà inscrit');
  });
  it.each([
    [{ selfRegistered: true }, 'Inscrit'], [{ status: 'live' }, 'Fermé'], [{ registered: 16 }, 'Complet'], [{}, "S'inscrire"],
  ])('a card %o offers %s', async (over, label) => {
    await mount([], [cup(over)]);
    fireEvent.click(screen.getByText('Tournois'));
    expect(screen.getByTestId('league-tournament-1').querySelector('button')!.textContent).toBe(label);
  });
});
