import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NetPull, NetSession } from '../api';
import type { NetworkGameProps } from '../contracts';
import { initI18n } from '../../shell/i18n';
import { BattleshipHotSeat, BattleshipNetwork } from './Battleship';
import { HOT_SEAT_GAMES, NETWORK_GAMES } from './registry';
import { CheckersHotSeat } from './Checkers';
import { ReversiHotSeat, ReversiNetwork } from './Reversi';
import { cellName } from './rules/battleship';
import { TicTacToeHotSeat, TicTacToeNetwork } from './TicTacToe';

beforeAll(() => {
  initI18n();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const session: NetSession = {
  id: 5, code: 'ABC123', gameSlug: 'tictactoe', role: 'host', hostUser: 1, guestUser: 2, opponentId: 2,
  opponentPseudo: 'B', status: 'active', source: 'code',
};

describe('hot-seat tic-tac-toe', () => {
  it.each([
    ['X wins', [0, 3, 1, 4, 2], 100, 'X gagne !'],
    ['O wins', [0, 3, 1, 4, 8, 5], 0, 'O gagne !'],
    ['a full board is a draw', [0, 1, 2, 4, 3, 5, 7, 6, 8], 50, 'Match nul'],
  ])('%s: the game over carries its score once', (_, moves, score, status) => {
    const onGameOver = vi.fn();
    const onScore = vi.fn();
    render(<TicTacToeHotSeat resetKey={1} onScore={onScore} onGameOver={onGameOver} />);
    expect(screen.getByTestId('duel-status').textContent).toBe('Au tour de X');
    for (const i of moves) fireEvent.click(screen.getByTestId(`ttt-cell-${i}`));
    expect(onGameOver.mock.calls).toEqual([[score]]);
    expect(screen.getByTestId('duel-status').textContent).toBe(status);
    // The board is closed: more clicks change nothing.
    fireEvent.click(screen.getByTestId('ttt-cell-8'));
    expect(onGameOver).toHaveBeenCalledTimes(1);
  });

  it('starts a new board on a new reset key', () => {
    const props = { onScore: vi.fn(), onGameOver: vi.fn() };
    const { rerender } = render(<TicTacToeHotSeat resetKey={1} {...props} />);
    fireEvent.click(screen.getByTestId('ttt-cell-4'));
    expect(screen.getByTestId('ttt-cell-4').textContent).toBe('X');
    rerender(<TicTacToeHotSeat resetKey={2} {...props} />);
    expect(screen.getByTestId('ttt-cell-4').textContent).toBe('');
  });
});

describe('hot-seat reversi and battleship', () => {
  it('scores the black count as black plays', () => {
    const onScore = vi.fn();
    render(<ReversiHotSeat resetKey={1} onScore={onScore} onGameOver={vi.fn()} />);
    expect(onScore).toHaveBeenLastCalledWith(2);
    expect(screen.getByTestId('reversi-cell-3-3').getAttribute('data-disc')).toBe('white');
    fireEvent.click(screen.getByTestId('reversi-cell-2-3'));
    expect(onScore).toHaveBeenLastCalledWith(4);
    expect(screen.getByTestId('reversi-cell-3-3').getAttribute('data-disc')).toBe('black');
    expect(screen.getByTestId('duel-status').textContent).toBe('Au tour de Blanc');
  });

  it('hands the device over after a miss with the last shot', () => {
    render(<BattleshipHotSeat resetKey={1} onScore={vi.fn()} onGameOver={vi.fn()} />);
    expect(screen.getByTestId('battleship-pass').textContent).toContain('Passe l\'appareil à Joueur 1');
    fireEvent.click(screen.getByTestId('battleship-ready'));
    // Fire until a shot misses: the next screen hands over to player 2.
    for (let cell = 0; cell < 100; cell++) {
      fireEvent.click(screen.getByTestId(`battleship-target-cell-${cell}`));
      const pass = screen.queryByTestId('battleship-pass');
      if (!pass) {
        expect(screen.getByTestId('battleship-last-shot').textContent).toBe('Touché : tire encore');
        continue;
      }
      expect(pass.textContent).toContain('Passe l\'appareil à Joueur 2');
      expect(screen.getByTestId('battleship-last-shot').textContent).toBe(`Dernier tir : ${cellName(cell)} À l'eau`);
      return;
    }
    throw new Error('no miss in 100 shots');
  });
});

/** Two sides over one relay: each pull answers what the other side pushed last. */
function relay() {
  const pushed: Record<'host' | 'guest', string | null> = { host: null, guest: null };
  const pushes: Record<'host' | 'guest', string[]> = { host: [], guest: [] };
  const props = (role: 'host' | 'guest', onResult = vi.fn()): NetworkGameProps => ({
    session: { ...session, role },
    isHost: role === 'host',
    push: (p) => {
      pushed[role] = p;
      pushes[role].push(p);
    },
    pull: async (): Promise<NetPull> => ({ session: { ...session, role }, opponentPayload: pushed[role === 'host' ? 'guest' : 'host'], opponentUpdatedAt: null }),
    onLeave: vi.fn(),
    onResult,
  });
  return { pushes, props };
}
const tick = () => act(async () => {
  await vi.advanceTimersByTimeAsync(300);
});

describe('network tic-tac-toe', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('plays a game through the relay, reports each side\'s result once, and the host\'s replay resets both', async () => {
    const net = relay();
    const hostResult = vi.fn();
    const guestResult = vi.fn();
    const host = within(render(<TicTacToeNetwork {...net.props('host', hostResult)} />).container);
    const guest = within(render(<TicTacToeNetwork {...net.props('guest', guestResult)} />).container);
    expect(JSON.parse(net.pushes.host[0])).toMatchObject({ seq: 0, game: { turn: 'X' } });
    expect(guest.getByTestId('duel-status').textContent).toBe('En attente de l\'hôte…');
    expect(host.getByTestId('duel-link').textContent).toBe('Connexion à l\'adversaire…');
    await tick();
    await tick();
    expect(host.getByTestId('duel-link').textContent).toBe('Connecté');
    expect(guest.getByTestId('duel-link').textContent).toBe('Connecté');
    expect(host.getByTestId('duel-status').textContent).toBe('À toi de jouer');
    expect(guest.getByTestId('duel-status').textContent).toBe('Tour de l\'adversaire…');
    // Out of turn, the guest's cells are closed.
    expect((guest.getByTestId('ttt-cell-0') as HTMLButtonElement).disabled).toBe(true);

    const moves: ['host' | 'guest', number][] = [['host', 0], ['guest', 3], ['host', 1], ['guest', 4], ['host', 2]];
    for (const [who, cell] of moves) {
      fireEvent.click((who === 'host' ? host : guest).getByTestId(`ttt-cell-${cell}`));
      await tick();
    }
    expect(JSON.parse(net.pushes.host[net.pushes.host.length - 1]).seq).toBe(5);
    expect(host.getByTestId('duel-status').textContent).toBe('Tu gagnes !');
    expect(guest.getByTestId('duel-status').textContent).toBe('L\'adversaire gagne');
    expect(guest.getByTestId('duel-wait-host').textContent).toBe('En attente de l\'hôte…');
    expect(guest.queryByTestId('duel-replay')).toBeNull();
    await tick();
    await tick();
    expect(hostResult.mock.calls).toEqual([['win']]);
    expect(guestResult.mock.calls).toEqual([['loss']]);

    fireEvent.click(host.getByTestId('duel-replay'));
    expect(JSON.parse(net.pushes.host[net.pushes.host.length - 1])).toMatchObject({ seq: 6, game: { board: Array(9).fill(null), turn: 'X' } });
    await tick();
    expect(guest.getByTestId('ttt-cell-0').textContent).toBe('');
    expect(guest.getByTestId('duel-status').textContent).toBe('Tour de l\'adversaire…');
    expect(hostResult).toHaveBeenCalledTimes(1);
  });

  it('ignores a stale or malformed opponent state', async () => {
    const props = relay().props('host');
    let payload: string | null = JSON.stringify({ seq: 0, game: { board: Array(9).fill('O'), turn: 'X' } });
    render(<TicTacToeNetwork {...props} pull={async () => ({ session, opponentPayload: payload, opponentUpdatedAt: null })} />);
    await tick();
    // The same seq as the host's own: not adopted.
    expect(screen.getByTestId('ttt-cell-0').textContent).toBe('');
    payload = '{"seq": 9, "game": {"board": [1,2,3], "turn": "X"}}';
    await tick();
    expect(screen.getByTestId('ttt-cell-0').textContent).toBe('');
    expect(screen.getByTestId('duel-status').textContent).toBe('À toi de jouer');
  });

  it('never runs two pulls at once and tries again after a failed one', async () => {
    const props = relay().props('guest');
    let release: (v: NetPull) => void = () => undefined;
    const pull = vi.fn()
      .mockImplementationOnce(() => Promise.reject(new Error('réseau')))
      .mockImplementationOnce(() => new Promise<NetPull>((r) => { release = r; }))
      .mockResolvedValue({ session, opponentPayload: null, opponentUpdatedAt: null });
    render(<TicTacToeNetwork {...props} pull={pull} />);
    await tick();
    expect(pull).toHaveBeenCalledTimes(1);
    await tick();
    expect(pull).toHaveBeenCalledTimes(2);
    await tick();
    await tick();
    // The second pull still hangs: no third one.
    expect(pull).toHaveBeenCalledTimes(2);
    await act(async () => release({ session, opponentPayload: JSON.stringify({ seq: 0, game: { board: Array(9).fill(null), turn: 'X' } }), opponentUpdatedAt: null }));
    expect(screen.getByTestId('duel-status').textContent).toBe('Tour de l\'adversaire…');
    await tick();
    expect(pull).toHaveBeenCalledTimes(3);
  });
});

describe('hot-seat checkers', () => {
  it('offers the pieces that can move, then their landing squares, and scores the red count', () => {
    const onScore = vi.fn();
    render(<CheckersHotSeat resetKey={1} onScore={onScore} onGameOver={vi.fn()} />);
    expect(onScore).toHaveBeenLastCalledWith(12);
    const cell = (r: number, c: number) => screen.getByTestId(`checkers-cell-${r}-${c}`) as HTMLButtonElement;
    // Only the front row of red can move; a back-row piece is closed.
    expect(cell(6, 1).disabled).toBe(true);
    fireEvent.click(cell(5, 2));
    expect(cell(4, 3).className).toContain('target');
    fireEvent.click(cell(4, 3));
    expect(cell(4, 3).getAttribute('data-piece')).toBe('red');
    expect(screen.getByTestId('duel-status').textContent).toBe('Au tour de Noir');
    // Black steps next to red's man: red must take it.
    fireEvent.click(cell(2, 5));
    fireEvent.click(cell(3, 4));
    expect(screen.getByText('Prise obligatoire')).toBeTruthy();
    expect(cell(5, 0).disabled).toBe(true);
    fireEvent.click(cell(4, 3));
    fireEvent.click(cell(2, 5));
    expect(cell(3, 4).getAttribute('data-piece')).toBe('empty');
    expect(screen.getByTestId('checkers-count').textContent).toBe('Rouge 12 · Noir 11');
  });
});

describe('network reversi', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('gives black to the host and white to the guest, each move reaching the other screen', async () => {
    const net = relay();
    const host = within(render(<ReversiNetwork {...net.props('host')} />).container);
    const guest = within(render(<ReversiNetwork {...net.props('guest')} />).container);
    await tick();
    fireEvent.click(host.getByTestId('reversi-cell-2-3'));
    await tick();
    expect(guest.getByTestId('reversi-cell-3-3').getAttribute('data-disc')).toBe('black');
    expect(guest.getByTestId('duel-status').textContent).toBe('À toi de jouer');
    fireEvent.click(guest.getByTestId('reversi-cell-2-2'));
    await tick();
    expect(host.getByTestId('reversi-cell-2-2').getAttribute('data-disc')).toBe('white');
    expect(host.getByTestId('reversi-count').textContent).toBe('Noir 3 · Blanc 3');
    expect(host.getByTestId('duel-status').textContent).toBe('À toi de jouer');
  });
});

describe('network battleship', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('turns a host miss into the guest\'s turn on both screens after the next exchange', async () => {
    const net = relay();
    const host = within(render(<BattleshipNetwork {...net.props('host')} />).container);
    const guest = within(render(<BattleshipNetwork {...net.props('guest')} />).container);
    const status = (side: typeof host) => side.getByTestId('duel-status').textContent;
    expect(status(guest)).toBe('En attente de l\'hôte…');
    await tick();
    expect(status(host)).toBe('À toi de jouer');
    expect(status(guest)).toBe('Tour de l\'adversaire…');
    expect((guest.getByTestId('battleship-target-cell-0') as HTMLButtonElement).disabled).toBe(true);
    // A cell of open water in the guest's own grid.
    const water = Array.from({ length: 100 }, (_, i) => i).find((i) => guest.getByTestId(`battleship-own-cell-${i}`).getAttribute('data-state') === 'water')!;
    fireEvent.click(host.getByTestId(`battleship-target-cell-${water}`));
    expect(status(host)).toBe('Résultat du tir…');
    await tick();
    expect(status(guest)).toBe('À toi de jouer');
    expect(guest.getByTestId(`battleship-own-cell-${water}`).getAttribute('data-state')).toBe('miss');
    await tick();
    expect(status(host)).toBe('Tour de l\'adversaire…');
    expect(host.getByTestId(`battleship-target-cell-${water}`).getAttribute('data-state')).toBe('miss');
    expect(JSON.parse(net.pushes.guest[net.pushes.guest.length - 1])).toMatchObject({ shots: [], results: [0], rematch: 0 });
  });
});

describe('registries', () => {
  it('register every network duel by slug and the turn-based games by catalogue id', async () => {
    expect(Object.keys(NETWORK_GAMES).sort()).toEqual(['air-hockey', 'battleship', 'checkers', 'pong', 'reversi', 'tictactoe']);
    expect(Object.keys(HOT_SEAT_GAMES).sort()).toEqual(['battleship', 'checkers', 'reversi', 'tictactoe']);
    for (const load of [...Object.values(NETWORK_GAMES), ...Object.values(HOT_SEAT_GAMES)]) expect(typeof (await load())).toBe('function');
  });
});
