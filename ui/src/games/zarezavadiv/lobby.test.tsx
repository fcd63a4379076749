import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { switchAccount } from '../../shell/stores/accountScope';
import { flush, roomsDouble } from '../rooms/testSupport';
import { LOBBY_POLL_MS } from '../rooms/RoomLobby';
import { LeagueLobby } from './LeagueLobby';
import { myLeagues, rememberLeague } from './format';

type Raw = Record<string, unknown>;
const { bridge: b, argsOf } = roomsDouble();
beforeEach(() => {
  localStorage.clear();
  switchAccount('7');
  return () => switchAccount(null);
});

const league = (o: Raw = {}) => ({
  id: 12, code: 'KM7PQR', host_user: 7, name: 'Ligue des potes', status: 'open', season_no: 1, max_clubs: 20, is_host: true, club_count: 1, ...o,
});
const club = (id: number, userId: number, name: string, o: Raw = {}) => ({
  id, league_id: 12, user_id: userId, manager: `user${userId}`, avatar_url: null, name, stadium_level: 1, budget_cents: 1_000_000_000,
  ticket_price_cents: 1500, fan_happiness: 60, board_confidence: 60, formation: '4-4-2', is_me: userId === 7, ...o,
});
const lobby = (l: Raw = {}, clubs = [club(3, 7, 'Qu3nzo FC')]) => ({ league: league(l), clubs });

function open() {
  const onStart = vi.fn();
  const onClose = vi.fn();
  render(<LeagueLobby onClose={onClose} onStart={onStart} />);
  return { onStart, onClose };
}
const type = (id: string, value: string) => fireEvent.change(screen.getByTestId(id), { target: { value } });
const errorLine = () => screen.queryByTestId('kopa-lobby-error')?.textContent ?? null;

describe('league lobby forms', () => {
  it.each([
    ['kopa-menu-create', { 'kopa-league-name': ' L ', 'kopa-club-name': 'Qu3nzo FC' }, 'Donne un nom à la ligue et à ton club (2 caractères min).'],
    ['kopa-menu-create', { 'kopa-league-name': 'Ligue', 'kopa-club-name': '  x ' }, 'Donne un nom à la ligue et à ton club (2 caractères min).'],
    ['kopa-menu-code', { 'kopa-code': 'ab2', 'kopa-club-name': 'Qu3nzo FC' }, 'Entre le code et un nom de club (2 caractères min).'],
    ['kopa-menu-code', { 'kopa-code': 'ab2c', 'kopa-club-name': 'Q' }, 'Entre le code et un nom de club (2 caractères min).'],
    ['kopa-menu-random', { 'kopa-club-name': ' Q ' }, 'Donne un nom de club (2 caractères min).'],
  ])('%s refuses %o with its sentence and calls nothing', async (menu, fields, message) => {
    open();
    fireEvent.click(screen.getByTestId(menu));
    for (const [id, v] of Object.entries(fields)) type(id, v);
    fireEvent.click(screen.getByTestId('kopa-submit'));
    await flush();
    expect(errorLine()).toBe(message);
    expect(b().calls.filter((c) => c.cmd.startsWith('kopa_'))).toEqual([]);
  });

  it('creates the league with 20 clubs, joins it with the club and shows the room', async () => {
    b().handle('kopa_create_league', () => league({ club_count: 0 }));
    b().handle('kopa_join_league', () => club(3, 7, 'Qu3nzo FC'));
    b().handle('kopa_lobby', () => lobby());
    open();
    fireEvent.click(screen.getByTestId('kopa-menu-create'));
    expect(screen.getByTestId('kopa-league-name').getAttribute('placeholder')).toBe('Ligue des potes');
    expect(screen.getByTestId('kopa-club-name').getAttribute('placeholder')).toBe('Qu3nzo FC');
    expect(screen.getByTestId('kopa-league-name').getAttribute('maxlength')).toBe('64');
    type('kopa-league-name', '  Ligue des potes ');
    type('kopa-club-name', ' Qu3nzo FC ');
    fireEvent.click(screen.getByTestId('kopa-submit'));
    await flush();
    expect(argsOf('kopa_create_league')).toEqual([{ name: 'Ligue des potes', maxClubs: 20 }]);
    expect(argsOf('kopa_join_league')).toEqual([{ code: 'KM7PQR', clubName: 'Qu3nzo FC' }]);
    expect(argsOf('kopa_lobby')).toEqual([{ leagueId: 12 }]);
    const room = screen.getByTestId('kopa-room');
    expect(room.getAttribute('data-league-id')).toBe('12');
    expect(room.getAttribute('data-status')).toBe('open');
    expect(screen.getByTestId('kopa-room-code').textContent).toBe('KM7PQR');
    expect(screen.getByTestId('kopa-club-count').textContent).toBe('1/20');
    const row = screen.getByTestId('kopa-room-club');
    expect(row.getAttribute('data-me')).toBe('true');
    expect(row.getAttribute('data-host')).toBe('true');
    expect(row.textContent).toContain('vous');
    // One club is not enough to start.
    expect(screen.getByTestId('kopa-start').textContent).toBe('Attends 2 clubs');
    expect(screen.getByTestId('kopa-start')).toHaveProperty('disabled', true);
    expect(myLeagues()).toEqual([{ leagueId: 12, name: 'Ligue des potes', club: 'Qu3nzo FC' }]);
  });

  it('joins by an upper-cased code and shows the failure sentence, else its own', async () => {
    open();
    fireEvent.click(screen.getByTestId('kopa-menu-code'));
    type('kopa-code', 'km7 pqrz');
    expect((screen.getByTestId('kopa-code') as HTMLInputElement).value).toBe('KM7PQR');
    type('kopa-club-name', 'Les Verts');
    b().fail('kopa_join_league', 'Aucune ligue avec ce code.');
    fireEvent.click(screen.getByTestId('kopa-submit'));
    await flush();
    expect(argsOf('kopa_join_league')).toEqual([{ code: 'KM7PQR', clubName: 'Les Verts' }]);
    expect(errorLine()).toBe('Aucune ligue avec ce code.');
    b().fail('kopa_join_league', '');
    fireEvent.click(screen.getByTestId('kopa-submit'));
    await flush();
    expect(errorLine()).toBe('Impossible de rejoindre la ligue.');
    fireEvent.click(screen.getByTestId('kopa-back'));
    expect(screen.getByTestId('kopa-menu-code')).toBeTruthy();
    expect(errorLine()).toBeNull();
  });

  it.each([
    ['kopa-menu-create', 'kopa_create_league', 'Impossible de créer la ligue.'],
    ['kopa-menu-random', 'kopa_join_random', 'Impossible de rejoindre une ligue.'],
  ])('%s falls back to its own sentence', async (menu, cmd, fallback) => {
    b().fail(cmd, '');
    open();
    fireEvent.click(screen.getByTestId(menu));
    if (menu === 'kopa-menu-create') type('kopa-league-name', 'Ligue');
    type('kopa-club-name', 'Qu3nzo FC');
    fireEvent.click(screen.getByTestId('kopa-submit'));
    await flush();
    expect(errorLine()).toBe(fallback);
  });

  it('lists a joined league even when its room cannot be read', async () => {
    b().handle('kopa_join_random', () => club(3, 7, 'Qu3nzo FC'));
    b().fail('kopa_lobby', '');
    open();
    fireEvent.click(screen.getByTestId('kopa-menu-random'));
    type('kopa-club-name', 'Qu3nzo FC');
    fireEvent.click(screen.getByTestId('kopa-submit'));
    await flush();
    expect(errorLine()).toBe('Impossible de rejoindre une ligue.');
    expect(myLeagues()).toEqual([{ leagueId: 12, name: '', club: 'Qu3nzo FC' }]);
  });
});

describe('league room', () => {
  const joinRandom = async (l: Raw = {}, clubs = [club(3, 7, 'Qu3nzo FC'), club(4, 8, 'Les Verts')]) => {
    b().handle('kopa_join_random', () => club(3, 7, 'Qu3nzo FC'));
    b().handle('kopa_lobby', () => lobby(l, clubs));
    const spies = open();
    fireEvent.click(screen.getByTestId('kopa-menu-random'));
    type('kopa-club-name', 'Qu3nzo FC');
    fireEvent.click(screen.getByTestId('kopa-submit'));
    await flush();
    return spies;
  };

  it('polls the lobby every 2 s and reports the start once when the season runs', async () => {
    const { onStart } = await joinRandom({ is_host: false, host_user: 8, club_count: 2 });
    expect(argsOf('kopa_join_random')).toEqual([{ clubName: 'Qu3nzo FC' }]);
    const rows = screen.getAllByTestId('kopa-room-club');
    expect(rows.map((r) => [r.getAttribute('data-me'), r.getAttribute('data-host')])).toEqual([['true', null], [null, 'true']]);
    expect(screen.queryByTestId('kopa-start')).toBeNull();
    expect(b().callsOf('kopa_lobby')).toHaveLength(1);
    await flush(LOBBY_POLL_MS - 1);
    expect(b().callsOf('kopa_lobby')).toHaveLength(1);
    await flush(1);
    expect(b().callsOf('kopa_lobby')).toHaveLength(2);
    expect(onStart).not.toHaveBeenCalled();
    b().handle('kopa_lobby', () => lobby({ status: 'running', club_count: 2 }));
    await flush(LOBBY_POLL_MS);
    expect(onStart.mock.calls).toEqual([[12]]);
    await flush(LOBBY_POLL_MS * 3);
    expect(b().callsOf('kopa_lobby')).toHaveLength(3);
    expect(onStart).toHaveBeenCalledTimes(1);
  });

  it('lets the host start from 2 clubs and reports the league of the answer', async () => {
    const { onStart } = await joinRandom({ club_count: 2 });
    expect(screen.getByTestId('kopa-club-count').textContent).toBe('2/20');
    const start = screen.getByTestId('kopa-start');
    expect(start.textContent).toBe('Démarrer la saison');
    b().fail('kopa_start_season', '');
    fireEvent.click(start);
    await flush();
    expect(errorLine()).toBe('Impossible de démarrer la saison.');
    b().handle('kopa_start_season', () => ({ league: league({ status: 'running' }), fixtures_made: 2, rounds: 2 }));
    fireEvent.click(start);
    await flush();
    expect(argsOf('kopa_start_season')).toEqual([{ leagueId: 12 }, { leagueId: 12 }]);
    expect(onStart.mock.calls).toEqual([[12]]);
  });

  it('closing the lobby leaves nothing', async () => {
    const { onClose } = await joinRandom();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
    await flush(10);
    expect(b().calls.map((c) => c.cmd).filter((c) => c.includes('leave'))).toEqual([]);
  });
});

describe('my leagues', () => {
  it('lists the leagues this account joined, newest first, and opens the club of one', () => {
    rememberLeague({ leagueId: 5, name: 'Vieille ligue', club: 'FC Un' });
    rememberLeague({ leagueId: 9, name: 'Ligue du jeudi', club: 'FC Deux' });
    rememberLeague({ leagueId: 5, name: 'Vieille ligue', club: 'FC Un' });
    // Another account's leagues stay its own.
    switchAccount('8');
    rememberLeague({ leagueId: 77, name: 'Autre', club: 'FC Autre' });
    switchAccount('7');
    const { onStart } = open();
    const items = screen.getAllByTestId('kopa-my-league');
    expect(items.map((i) => [i.getAttribute('data-league-id'), i.textContent])).toEqual([
      ['5', 'Vieille ligue · FC Un'],
      ['9', 'Ligue du jeudi · FC Deux'],
    ]);
    fireEvent.click(items[1]);
    expect(onStart.mock.calls).toEqual([[9]]);
  });
});
