import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { StrictMode, useLayoutEffect } from 'react';
import { afterAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeDouble } from '../../shell/bridge/double';
import { ledgerEntry } from '../../market/wallet/testing';
import { publicProfile } from '../../social/testing';
import { gameById } from '../catalogue';
import type { NetworkGameProps, SoloGameProps } from '../contracts';
import { HOT_SEAT_GAMES, NETWORK_GAMES } from '../duels/registry';
import { TouchControls } from '../frames/TouchControls';
import { useToastStore } from '../../shell/stores/toast';
import { SOLO_GAMES } from '../solo/registry';
import type { RoomGameConfig } from '../rooms/config';
import { ROOM_GAMES } from '../rooms/registry';
import { DuelFrame } from '../frames/DuelFrame';
import { RoomDialog } from '../frames/RoomDialog';
import { SoloFrame } from '../frames/SoloFrame';
import type { NetSession } from '../api';
import { MiniGamesHub } from './MiniGamesHub';
import { useOnlineDuelStore } from './duelStore';
import { useAchievementToasts, useLocalScoresStore, useMiniGamesStore } from './stores';
import { boardLine, hubDouble, myRank, standing } from './testSupport';

const double = hubDouble();
let b: BridgeDouble;
beforeEach(() => {
  b = double();
  b.handle('profile_get', () => publicProfile({ user_id: '7', city: 'Lyon', country: 'France' }));
  b.handle('minigame_leaderboard', () => []);
  b.handle('activity_track', () => null);
});
// The registries start empty in every test: each test registers the games it needs.
const registries = [SOLO_GAMES, NETWORK_GAMES, HOT_SEAT_GAMES];
const saved = registries.map((r) => ({ ...r }));
beforeEach(() => {
  for (const r of registries) for (const k of Object.keys(r)) delete r[k];
});
afterAll(() => {
  registries.forEach((r, i) => Object.assign(r, saved[i]));
});

describe('hub page', () => {
  it('lists every game with its tab counts and the country leaderboard by default', async () => {
    b.handle('minigame_leaderboard', (a) => (a?.scope === 'country:France' ? [boardLine({ user_id: 9, pseudo: 'bob', nickname: 'Bob', city: 'Lyon', country: 'France', game: 'snake', best_score: 12345 })] : []));
    render(<MiniGamesHub />);
    expect(screen.getAllByTestId(/^minigame-card-/)).toHaveLength(24);
    expect(screen.getByTestId('minigames-summary').textContent).toBe('24 jeux · 24 disponibles · 0 favoris · 0 récents');
    expect(screen.getByTestId('minigames-achievements-count').textContent).toBe('0/15 succès');
    expect(screen.getByTestId('minigames-tab-single').textContent).toBe('Solo 10');
    expect(screen.getByTestId('minigames-tab-multi').textContent).toBe('Multi 6');
    expect(screen.getByTestId('minigames-tab-party').textContent).toBe('Party 8');
    const row = await screen.findByTestId('leaderboard-row');
    expect(row.textContent).toContain('Bob');
    expect(row.textContent).toContain('Lyon, France');
    expect(row.textContent?.replace(/\s/g, '')).toContain('12345');
    expect(screen.getByTestId('leaderboard-scope-city').textContent).toBe('Lyon');
    expect(b.callsOf('minigame_leaderboard')[0]).toEqual({ scope: 'country:France', limit: 50 });
    fireEvent.click(screen.getByTestId('leaderboard-scope-city'));
    await waitFor(() => expect(b.callsOf('minigame_leaderboard').at(-1)).toEqual({ scope: 'city:Lyon,France', limit: 50 }));
    fireEvent.change(screen.getByTestId('leaderboard-game'), { target: { value: 'tetris' } });
    await waitFor(() => expect(b.callsOf('minigame_leaderboard').at(-1)).toEqual({ scope: 'city:Lyon,France', limit: 50, game: 'tetris' }));
    await screen.findByTestId('leaderboard-empty');
    fireEvent.click(screen.getByTestId('leaderboard-to-world'));
    await waitFor(() => expect(b.callsOf('minigame_leaderboard').at(-1)).toEqual({ scope: 'global', limit: 50, game: 'tetris' }));
  });

  it('without a city the local button asks for the world; a failed profile read too', async () => {
    b.fail('profile_get', 'Profil introuvable');
    render(<MiniGamesHub />);
    await waitFor(() => expect(b.callsOf('minigame_leaderboard')).toHaveLength(1));
    expect(b.callsOf('minigame_leaderboard')[0]).toEqual({ scope: 'global', limit: 50 });
    expect(screen.getByTestId('leaderboard-scope-city').textContent).toBe('Local');
    expect(screen.getByTestId('leaderboard-scope-country').textContent).toBe('Pays');
  });

  it('favourites: the heart toggles, the tab lists them, the first unlocks its achievement', async () => {
    render(<MiniGamesHub />);
    fireEvent.click(screen.getByTestId('minigames-tab-favorites'));
    expect(screen.getByTestId('minigames-empty').textContent).toContain('Aucun favori');
    fireEvent.click(screen.getByTestId('minigames-tab-all'));
    fireEvent.click(screen.getByTestId('minigame-fav-tetris'));
    expect(screen.getByTestId('minigame-fav-tetris').getAttribute('aria-label')).toBe('Retirer des favoris');
    expect((await screen.findByTestId('achievement-toast')).getAttribute('data-achievement')).toBe('firstFav');
    expect(screen.getByTestId('achievement-firstFav').getAttribute('data-unlocked')).toBe('true');
    fireEvent.click(screen.getByTestId('minigames-tab-favorites'));
    expect(screen.getAllByTestId(/^minigame-card-/).map((c) => c.dataset.testid)).toEqual(['minigame-card-tetris']);
    fireEvent.click(screen.getByTestId('minigame-fav-tetris'));
    expect(screen.getByTestId('minigames-empty')).toBeTruthy();
  });

  it('achievement toasts follow one another', async () => {
    vi.useFakeTimers();
    useAchievementToasts.getState().push(['firstPlay', 'firstFav']);
    render(<MiniGamesHub />);
    expect(screen.getByTestId('achievement-toast').getAttribute('data-achievement')).toBe('firstPlay');
    await act(() => vi.advanceTimersByTimeAsync(4600));
    expect(screen.getByTestId('achievement-toast').getAttribute('data-achievement')).toBe('firstFav');
    fireEvent.click(screen.getByTestId('achievement-toast-close'));
    expect(screen.queryByTestId('achievement-toast')).toBeNull();
  });

  it('a solo game without a component yet shows the unavailable state and is a recent play', async () => {
    b.handle('minigame_session_start', () => 5);
    b.handle('minigame_session_end', () => null);
    b.handle('minigame_my_rank', () => myRank());
    render(<MiniGamesHub />);
    fireEvent.click(screen.getByTestId('minigame-play-snake'));
    expect(await screen.findByTestId('frame-unavailable')).toBeTruthy();
    expect(screen.getByTestId('minigames-summary').textContent).toContain('1 récents');
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByTestId('solo-frame')).toBeNull());
    await waitFor(() => expect(b.callsOf('minigame_session_end')).toHaveLength(1));
    expect(screen.getByTestId('minigame-recent-snake')).toBeTruthy();
    fireEvent.click(screen.getByTestId('minigames-clear-recents'));
    expect(screen.queryByTestId('minigames-recents')).toBeNull();
  });

  it('a party card without a room lobby tells it is coming; a duel card opens the room', () => {
    // Every party game has its lobby now: one is taken out of the registry for the while.
    const rooms = ROOM_GAMES as Record<string, RoomGameConfig>;
    const bombix = rooms.bombix;
    delete rooms.bombix;
    try {
      render(<MiniGamesHub />);
      fireEvent.click(screen.getByTestId('minigame-play-bombix'));
    } finally {
      rooms.bombix = bombix;
    }
    expect(screen.getByTestId('minigame-coming-soon').textContent).toBe('Cet écran arrive bientôt.');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByTestId('minigame-coming-soon')).toBeNull();
    fireEvent.click(screen.getByTestId('minigame-play-checkers'));
    expect(screen.getByTestId('room-dialog').getAttribute('data-game')).toBe('checkers');
    expect(screen.getByRole('dialog').textContent).toContain('Dames — Multijoueur en ligne');
  });

  it('the football card opens the league lobby, whose start opens the club manager', async () => {
    const club = {
      id: 3, league_id: 12, user_id: 7, manager: 'A', avatar_url: null, name: 'Qu3nzo FC', stadium_level: 1, budget_cents: 0, ticket_price_cents: 1500,
      fan_happiness: 60, board_confidence: 60, formation: '4-4-2', is_me: true,
    };
    b.handle('kopa_join_random', () => club);
    b.handle('kopa_lobby', () => ({
      league: { id: 12, code: 'ABC234', host_user: 7, name: 'Ligue', status: 'running', season_no: 1, max_clubs: 20, is_host: true, club_count: 2 },
      clubs: [],
    }));
    b.handle('kopa_my_club', () => ({ club, players: [], wage_total_cents: 0, squad_rating: 0, next_fixture: null }));
    render(<MiniGamesHub />);
    fireEvent.click(screen.getByTestId('minigame-play-zarezavadiv'));
    expect(screen.getByRole('dialog').textContent).toContain('ZareZavadiv — En ligne');
    expect(screen.getByRole('dialog').textContent).toContain('2–20 clubs · Transferts, stade, billetterie, formation');
    fireEvent.click(screen.getByTestId('kopa-menu-random'));
    fireEvent.change(screen.getByTestId('kopa-club-name'), { target: { value: 'Qu3nzo FC' } });
    fireEvent.click(screen.getByTestId('kopa-submit'));
    const manager = await screen.findByTestId('kopa-manager');
    expect(manager.getAttribute('data-league-id')).toBe('12');
    await waitFor(() => expect(screen.getByTestId('kopa-club-title').textContent).toBe('Qu3nzo FC'));
    expect(screen.queryByTestId('kopa-lobby')).toBeNull();
  });

  it.each([
    ['tac2d', 'Tac2D — En ligne', '2–10 joueurs · Terroristes vs Anti-terroristes'],
    ['bombix', 'Bombix — En ligne', '2–9 joueurs · Pose des bombes, ramasse les pouvoirs, sois le dernier debout.'],
    ['kermesse', 'Kermesse — En ligne', '2–8 joueurs · Lance le dé, ramasse des pièces, achète des étoiles.'],
    ['drawrace', 'Drawing Race — En ligne', '3–8 joueurs · Écris, dessine, devine — les albums tournent et dérapent.'],
  ])('the %s card opens the room lobby', (id, title, line) => {
    render(<MiniGamesHub />);
    fireEvent.click(screen.getByTestId(`minigame-play-${id}`));
    expect(screen.getByTestId('room-lobby').getAttribute('data-game')).toBe(id);
    expect(screen.getByRole('dialog').textContent).toContain(title);
    expect(screen.getByRole('dialog').textContent).toContain(line);
    expect(screen.queryByTestId('minigame-coming-soon')).toBeNull();
  });

  it('a bomb-maze start reported by the lobby opens the match, and records the play', async () => {
    const room = { id: 42, code: 'AB2CDE', host_user: 3, status: 'open', biome: 'classic', is_host: false, member_count: 2 };
    b.handle('bombix_join_random', () => room);
    b.handle('bombix_lobby', () => ({ room: { ...room, status: 'playing' }, members: [] }));
    b.handle('bombix_state', () => ({ room: { ...room, status: 'playing' }, width: 15, height: 13, grid: [], players: [], my_seat: 1, finished: false }));
    b.handle('bombix_input', () => null);
    b.handle('bombix_leave', () => null);
    render(<MiniGamesHub />);
    fireEvent.click(screen.getByTestId('minigame-play-bombix'));
    fireEvent.click(screen.getByTestId('room-join-random'));
    expect(await screen.findByTestId('bombix-match')).toBeTruthy();
    expect(screen.queryByTestId('room-lobby')).toBeNull();
    expect(b.callsOf('bombix_leave')).toHaveLength(0);
    expect(screen.getByTestId('minigames-summary').textContent).toContain('1 récents');
  });

  it('a finished drawing chain opened from the lobby reads "Révélation des albums" under the title', async () => {
    const room = { id: 71, code: 'GA7RTC', host_user: 3, status: 'open', round: 0, total_rounds: 3, is_host: false, member_count: 3 };
    b.handle('gartic_join_random', () => room);
    b.handle('gartic_lobby', () => ({ room: { ...room, status: 'playing' }, members: [] }));
    b.handle('gartic_state', () => ({ room: { ...room, status: 'done', round: 3 }, assignment: null, submitted: 0, total: 3 }));
    b.handle('gartic_albums', () => ({ albums: [] }));
    render(<MiniGamesHub />);
    fireEvent.click(screen.getByTestId('minigame-play-drawrace'));
    fireEvent.click(screen.getByTestId('room-join-random'));
    expect(await screen.findByTestId('gartic-albums')).toBeTruthy();
    await waitFor(() => expect(screen.getByRole('dialog').textContent).toContain('Révélation des albums'));
    expect(screen.getByRole('dialog').textContent).toContain('Drawing Race — En ligne');
  });
});

describe('games played on this device', () => {
  it('a card offers its hot-seat form only when there is one, and records the play', async () => {
    HOT_SEAT_GAMES.reversi = async () => function Board() {
      return <p data-testid="fake-board">board</p>;
    };
    render(<MiniGamesHub />);
    expect(screen.queryByTestId('minigame-hotseat-checkers')).toBeNull();
    fireEvent.click(screen.getByTestId('minigame-hotseat-reversi'));
    expect(await screen.findByTestId('fake-board')).toBeTruthy();
    expect(screen.queryByTestId('frame-side')).toBeNull();
    expect(useMiniGamesStore.getState().recentPlays.map((r) => r.gameId)).toEqual(['reversi']);
  });

  it('touch keys: a pad key is held while pressed, an action key taps', () => {
    vi.useFakeTimers();
    const seen: string[] = [];
    const log = (e: KeyboardEvent) => seen.push(`${e.type}:${e.key}`);
    window.addEventListener('keydown', log);
    window.addEventListener('keyup', log);
    render(<TouchControls gameId="tetris" />);
    fireEvent.pointerDown(screen.getByTestId('touch-ArrowLeft'));
    expect(seen).toEqual(['keydown:ArrowLeft']);
    fireEvent.pointerLeave(screen.getByTestId('touch-ArrowLeft'));
    fireEvent.pointerDown(screen.getByTestId('touch-drop'));
    expect(seen).toEqual(['keydown:ArrowLeft', 'keyup:ArrowLeft', 'keydown: ']);
    vi.advanceTimersByTime(60);
    expect(seen.at(-1)).toBe('keyup: ');
    window.removeEventListener('keydown', log);
    window.removeEventListener('keyup', log);
  });
});

describe('room dialog', () => {
  const game = gameById('tictactoe')!;
  const raw = (over: Record<string, unknown> = {}) => ({
    id: 41, code: 'AB2CDE', game_slug: 'tictactoe', role: 'host', host_user: 7, guest_user: null, opponent_id: null, opponent_pseudo: null, status: 'open',
    source: 'code', ...over,
  });

  it('joins by a code typed in lower case with spaces once it has 4 characters', async () => {
    b.handle('minigame_net_join_code', () => raw({ role: 'guest', status: 'active', opponent_id: 8, opponent_pseudo: 'Alice' }));
    const onLaunch = vi.fn();
    render(<RoomDialog game={game} onClose={() => undefined} onLaunch={onLaunch} />);
    fireEvent.click(screen.getByTestId('room-by-code'));
    const input = screen.getByTestId('room-code-input') as HTMLInputElement;
    fireEvent.change(input, { target: { value: ' ab2' } });
    expect(input.value).toBe('AB2');
    expect((screen.getByTestId('room-join-submit') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(b.callsOf('minigame_net_join_code')).toHaveLength(0);
    fireEvent.change(input, { target: { value: ' ab2cde ' } });
    expect(input.value).toBe('AB2CDE');
    fireEvent.keyDown(input, { key: 'Enter' });
    expect((await screen.findByTestId('room-opponent')).textContent).toBe('Alice');
    expect(b.callsOf('minigame_net_join_code')).toEqual([{ token: 'tok', code: 'AB2CDE' }]);
    fireEvent.click(screen.getByTestId('room-launch'));
    expect(onLaunch).toHaveBeenCalledWith(expect.objectContaining({ id: 41, role: 'guest' }));
  });

  it('a host shares the code, pulls every 2 s until the guest arrives; closing leaves', async () => {
    vi.useFakeTimers();
    b.handle('minigame_net_create', () => raw());
    const pull = (over: Record<string, unknown> = {}) => ({ session: raw(over), opponent_payload: null, opponent_updated_at: null });
    const pulls = [pull(), pull({ status: 'active', opponent_id: 9, opponent_pseudo: 'Bob' })];
    b.handle('minigame_net_pull', () => pulls.shift() ?? pull({ status: 'active', opponent_id: 9, opponent_pseudo: 'Bob' }));
    b.handle('minigame_net_leave', () => null);
    const onClose = vi.fn();
    const view = render(<RoomDialog game={game} onClose={onClose} onLaunch={() => undefined} />);
    fireEvent.click(screen.getByTestId('room-create'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByTestId('room-code').textContent).toContain('AB2CDE');
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(screen.getByTestId('room-hosting')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(screen.getByTestId('room-found').textContent).toContain('Toi (hôte)');
    expect(screen.getByTestId('room-opponent').textContent).toBe('Bob');
    await act(() => vi.advanceTimersByTimeAsync(6000));
    expect(b.callsOf('minigame_net_pull')).toHaveLength(2);
    view.unmount();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(b.callsOf('minigame_net_leave')).toEqual([{ token: 'tok', sessionId: 41 }]);
  });

  it('shows the store error above the menu', async () => {
    b.fail('minigame_net_quick_join', 'Jeu désactivé.');
    render(<RoomDialog game={game} onClose={() => undefined} onLaunch={() => undefined} />);
    fireEvent.click(screen.getByTestId('room-quick'));
    expect((await screen.findByTestId('room-error')).textContent).toBe('Jeu désactivé.');
    expect(screen.getByTestId('room-menu')).toBeTruthy();
  });
});

describe('duel frame', () => {
  const session: NetSession = { id: 41, code: 'AB2CDE', gameSlug: 'tictactoe', role: 'host', hostUser: 7, guestUser: 9, opponentId: 9, opponentPseudo: 'Bob', status: 'active', source: '' };
  let report: (o: 'win' | 'loss' | 'draw') => void = () => undefined;
  function FakeDuel(p: NetworkGameProps) {
    // As the solo frame's double: set with the render the test finds.
    useLayoutEffect(() => {
      report = p.onResult;
    }, [p.onResult]);
    return <p data-testid="fake-duel">{p.isHost ? 'host' : 'guest'}</p>;
  }
  const ledger = (rows: { reason: string; ref_id: string }[]) => ({ balance: 50, ledger: rows.map((r, i) => ledgerEntry({ id: i, delta: 10, ...r })) });

  it('without a component it says the online mode comes soon', async () => {
    render(<DuelFrame game={gameById('pong')!} session={{ ...session, gameSlug: 'pong' }} onClose={() => undefined} />);
    expect((await screen.findByTestId('duel-unavailable')).textContent).toContain('Mode en ligne bientôt disponible');
    expect(screen.getByTestId('duel-role').textContent).toBe('En ligne · Hôte');
  });

  it('a win shows +10 only once the ledger holds this duel’s row; a draw first changes nothing', async () => {
    vi.useFakeTimers();
    NETWORK_GAMES.tictactoe = async () => FakeDuel;
    const answers = [ledger([]), ledger([{ reason: 'duel_win', ref_id: '40' }]), ledger([{ reason: 'duel_win', ref_id: '41' }])];
    b.handle('gems_get', () => answers.shift() ?? ledger([{ reason: 'duel_win', ref_id: '41' }]));
    render(<DuelFrame game={gameById('tictactoe')!} session={session} onClose={() => undefined} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByTestId('fake-duel').textContent).toBe('host');
    act(() => report('draw'));
    act(() => report('win'));
    await act(() => vi.advanceTimersByTimeAsync(1400));
    expect(screen.queryByTestId('duel-toast-win')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(700));
    const toast = screen.getByTestId('duel-toast-win');
    expect(toast.textContent).toBe('+10 💎 Tu remportes la mise face à Bob !');
    act(() => report('loss'));
    expect(b.callsOf('minigame_duel_settle')).toHaveLength(0);
  });

  it('a win found after the frame closed goes to the app’s toasts', async () => {
    vi.useFakeTimers();
    NETWORK_GAMES.tictactoe = async () => FakeDuel;
    b.handle('gems_get', () => ledger([{ reason: 'duel_win', ref_id: '41' }]));
    b.handle('minigame_net_leave', () => null);
    useToastStore.setState({ toasts: [] });
    render(<DuelFrame game={gameById('tictactoe')!} session={session} onClose={() => undefined} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    act(() => report('win'));
    fireEvent.click(screen.getByTestId('duel-quit'));
    await act(() => vi.advanceTimersByTimeAsync(700));
    expect(useToastStore.getState().toasts.map((x) => [x.title, x.description])).toEqual([['+10 💎', 'Tu remportes la mise face à Bob !']]);
  });

  it('a loss settles and tells who took the stake', async () => {
    NETWORK_GAMES.tictactoe = async () => FakeDuel;
    b.handle('minigame_duel_settle', () => ({ settled: true, stake: 10, loser_paid: 10, quenzo_topup: 0, loser_balance: 40, winner_id: 9 }));
    b.handle('gems_get', () => ledger([]));
    render(<DuelFrame game={gameById('tictactoe')!} session={{ ...session, role: 'guest' }} onClose={() => undefined} />);
    await screen.findByTestId('fake-duel');
    act(() => report('loss'));
    expect((await screen.findByTestId('duel-toast-loss')).textContent).toBe('−10 💎 Mise cédée à Bob.');
    expect(b.callsOf('minigame_duel_settle')).toEqual([{ token: 'tok', sessionId: 41 }]);
    expect(screen.getByTestId('duel-role').textContent).toBe('En ligne · Invité');
  });

  it('a development remount does not leave; going away does', async () => {
    // The frames of the tests before have gone for good by now.
    await new Promise((r) => setTimeout(r, 5));
    b.handle('minigame_net_leave', () => null);
    useOnlineDuelStore.setState({ session });
    const view = render(<StrictMode><DuelFrame game={gameById('tictactoe')!} session={session} onClose={() => undefined} /></StrictMode>);
    await new Promise((r) => setTimeout(r, 5));
    expect(b.callsOf('minigame_net_leave')).toHaveLength(0);
    view.unmount();
    await waitFor(() => expect(b.callsOf('minigame_net_leave')).toEqual([{ token: 'tok', sessionId: 41 }]));
  });

  it('Escape leaves the session and closes', async () => {
    b.handle('minigame_net_leave', () => null);
    useOnlineDuelStore.setState({ session });
    const onClose = vi.fn();
    render(<DuelFrame game={gameById('tictactoe')!} session={session} onClose={onClose} />);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
    await waitFor(() => expect(b.callsOf('minigame_net_leave')).toEqual([{ token: 'tok', sessionId: 41 }]));
  });
});

describe('solo frame', () => {
  let over: (score: number, cleared?: boolean) => void = () => undefined;
  let scored: (score: number) => void = () => undefined;
  function FakeSolo(p: SoloGameProps) {
    // Set with the render the test finds, not after it: a passive effect can
    // run after the test has already called the last game's handler.
    useLayoutEffect(() => {
      over = p.onGameOver;
      scored = p.onScore;
    }, [p.onGameOver, p.onScore]);
    return <p data-testid="fake-solo">tier {p.tier}</p>;
  }
  beforeEach(() => {
    b.handle('minigame_session_start', () => 77);
    b.handle('minigame_session_end', () => null);
    b.handle('minigame_my_rank', () => myRank({ rank: 5, best_score: 30, total_players: 12 }));
    b.handle('minigame_leaderboard', () => [100, 80, 60, 40].map((s, i) => boardLine({ user_id: i + 1, pseudo: `p${i}`, nickname: null, best_score: s })));
    b.handle('gems_get', () => ({ balance: 5, ledger: [] }));
  });

  it('a first place: the card says Top 1 mondial with the gems, achievements are queued, the session ends with the frame', async () => {
    let answer!: (v: unknown) => void;
    b.handle('minigame_score_submit', () => new Promise((r) => (answer = r)));
    const view = render(<SoloFrame game={gameById('snake')!} load={async () => FakeSolo} onClose={() => undefined} />);
    await screen.findByTestId('fake-solo');
    await waitFor(() => expect(screen.getByTestId('frame-live-rank').textContent).toBe('#5'));
    expect(screen.getByTestId('frame-players').textContent).toBe('sur 12 joueurs');
    act(() => scored(90));
    // 90 would stand second among the top ten, ahead of the remote rank.
    expect(screen.getByTestId('frame-live-rank').textContent).toBe('#2');
    expect(screen.getByTestId('frame-live-rank').className).toContain('qzn-frame-rank-up');
    act(() => scored(150));
    act(() => over(150));
    expect(screen.getByTestId('frame-result').textContent).toContain('🏆 Nouveau record !');
    expect(screen.getByTestId('frame-result-score').textContent).toBe('150');
    expect(screen.getByTestId('frame-live-rank').textContent).toBe('#1');
    expect(useAchievementToasts.getState().queue.map((q) => q.id)).toEqual(['firstPlay', 'snakeMaster']);
    await act(async () => answer(standing({ is_new_best: true, rank: 1, total_players: 13, is_top1: true, gems_awarded: 5 })));
    expect(screen.getByTestId('frame-result-rank').textContent).toBe('Top 1 mondial');
    expect(screen.getByTestId('frame-gems-toast').textContent).toBe('+5 gems');
    await waitFor(() => expect(b.callsOf('gems_get').length).toBeGreaterThan(0));
    view.unmount();
    expect(b.callsOf('minigame_session_end')).toEqual([{ token: 'tok', sessionId: 77, durationMs: expect.any(Number) }]);
  });

  it('a late answer does not overwrite the card of a later game', async () => {
    const answers: ((v: unknown) => void)[] = [];
    b.handle('minigame_score_submit', () => new Promise((r) => answers.push(r)));
    render(<SoloFrame game={gameById('tetris')!} load={async () => FakeSolo} onClose={() => undefined} />);
    await screen.findByTestId('fake-solo');
    act(() => over(20));
    fireEvent.click(screen.getByTestId('frame-result-replay'));
    await screen.findByTestId('fake-solo');
    act(() => over(10));
    await act(async () => answers[0](standing({ is_new_best: true, rank: 2, total_players: 5, is_top1: false, gems_awarded: 0 })));
    expect(screen.getByTestId('frame-result-score').textContent).toBe('10');
    expect(screen.queryByTestId('frame-result-rank')).toBeNull();
    await act(async () => answers[1](standing({ is_new_best: false, rank: 3, total_players: 5, is_top1: false, gems_awarded: 0 })));
    expect(screen.getByTestId('frame-result-rank').textContent).toBe('Rang #3/5');
  });

  it('a cleared tier carries its points; stopping submits the total, and nothing when it is 0', async () => {
    b.handle('minigame_score_submit', () => standing({ is_new_best: true, rank: 1, total_players: 1, is_top1: true, gems_awarded: 0 }));
    const onClose = vi.fn();
    const view = render(<SoloFrame game={gameById('2048')!} load={async () => FakeSolo} onClose={onClose} />);
    await screen.findByTestId('fake-solo');
    act(() => over(300, true));
    expect(within(screen.getByTestId('frame-tier-card')).getByText('Palier 1 réussi !')).toBeTruthy();
    fireEvent.click(screen.getByTestId('frame-next-tier'));
    expect((await screen.findByTestId('fake-solo')).textContent).toBe('tier 2');
    act(() => over(50, true));
    expect(screen.getByTestId('frame-tier-card').textContent).toContain('350');
    fireEvent.click(screen.getByTestId('frame-stop'));
    expect(onClose).toHaveBeenCalled();
    expect(b.callsOf('minigame_score_submit')).toEqual([{ token: 'tok', game: '2048', score: 350 }]);
    view.unmount();

    render(<SoloFrame game={gameById('sudoku')!} load={async () => FakeSolo} onClose={() => undefined} />);
    await screen.findByTestId('fake-solo');
    act(() => over(0, true));
    fireEvent.click(screen.getByTestId('frame-stop'));
    expect(b.callsOf('minigame_score_submit')).toHaveLength(1);
  });

  it('played on this device, nothing reaches the leaderboard', async () => {
    render(<SoloFrame game={gameById('reversi')!} load={async () => FakeSolo} ranked={false} onClose={() => undefined} />);
    await screen.findByTestId('fake-solo');
    act(() => over(34));
    expect(screen.getByTestId('frame-result-score').textContent).toBe('34');
    expect(b.calls.filter((c) => c.cmd.startsWith('minigame_'))).toEqual([]);
    expect(useLocalScoresStore.getState().scoresByGameId.reversi.best).toBe(34);
  });
});
