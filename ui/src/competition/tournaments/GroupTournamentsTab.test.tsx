import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { groupPageApi } from '../../groups/api';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { toGroupTournament, toParticipant, tournamentsApi } from './api';
import { GroupTournamentsTab } from './GroupTournamentsTab';

const tour = (id: string, state: string, over: Record<string, unknown> = {}) =>
  toGroupTournament({ id, group_id: 'g1', game: 'cs2', format: 'single_elimination', max_participants: 4, team_size: 1, state, starts_at: '2030-01-15 18:00:00', ...over });

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'A', nickname: 'A' } });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useAuthStore.setState({ token: null, user: null });
});

describe('group tournaments tab', () => {
  it('asks for a session first', () => {
    useAuthStore.setState({ token: null });
    render(<GroupTournamentsTab groupId="g1" manageGuild />);
    expect(screen.getByText('Connecte-toi pour accéder aux tournois.')).toBeTruthy();
  });
  it('creates in three steps, sends the local start in UTC and lists the new tournament first, open for registration', async () => {
    vi.spyOn(tournamentsApi, 'listByGroup').mockResolvedValue([tour('1', 'finished')]);
    vi.spyOn(tournamentsApi, 'participants').mockResolvedValue([]);
    vi.spyOn(groupPageApi, 'parties').mockResolvedValue([]);
    const create = vi.spyOn(tournamentsApi, 'groupCreate').mockResolvedValue(tour('2', 'registration'));
    await act(async () => {
      render(<GroupTournamentsTab groupId="g1" manageGuild />);
    });
    fireEvent.click(screen.getByText('Créer un tournoi'));
    fireEvent.click(screen.getByText('Suivant'));
    fireEvent.change(screen.getByTestId('gt-start'), { target: { value: '2030-01-15T18:30' } });
    fireEvent.click(screen.getByText('Suivant'));
    await act(async () => {
      fireEvent.click(screen.getByText('Créer'));
    });
    const local = new Date('2030-01-15T18:30');
    const p = (n: number) => String(n).padStart(2, '0');
    const utc = `${local.getUTCFullYear()}-${p(local.getUTCMonth() + 1)}-${p(local.getUTCDate())} ${p(local.getUTCHours())}:${p(local.getUTCMinutes())}:00`;
    expect(create).toHaveBeenCalledWith({ groupId: 'g1', game: 'cs2', format: 'single_elimination', maxParticipants: 8, teamSize: 5, startsAt: utc });
    const rows = screen.getAllByTestId(/^gt-row-/).map((r) => r.getAttribute('data-testid'));
    expect(rows).toEqual(['gt-row-2', 'gt-row-1']);
    expect(screen.getByTestId('gt-registration').textContent).toContain('0 / 4 équipes inscrites');
  });
  it('lets a host check in a waiting party during check-in', async () => {
    vi.spyOn(tournamentsApi, 'listByGroup').mockResolvedValue([tour('3', 'check_in')]);
    vi.spyOn(tournamentsApi, 'participants').mockResolvedValue([
      toParticipant({ party_id: '10', party_title: 'Mine', checked_in: false }), toParticipant({ party_id: '11', party_title: 'Other', checked_in: true }),
    ]);
    vi.spyOn(groupPageApi, 'parties').mockResolvedValue([{ id: 10, host_user_id: '7', title: 'Mine', game_slug: 'cs2', current_count: 1 }]);
    const checkin = vi.spyOn(tournamentsApi, 'checkinParty').mockResolvedValue({});
    await act(async () => {
      render(<GroupTournamentsTab groupId="g1" manageGuild={false} />);
    });
    await act(async () => {
      fireEvent.click(screen.getByTestId('gt-row-3').querySelector('button')!);
    });
    const panel = screen.getByTestId('gt-checkin');
    expect(panel.textContent).toContain('1 / 2 équipes ont check-in · seuil 50 % requis pour démarrer.');
    const buttons = panel.querySelectorAll('button');
    expect(buttons).toHaveLength(1);
    await act(async () => {
      fireEvent.click(buttons[0]);
    });
    expect(checkin).toHaveBeenCalledWith('3', '10');
  });
});
