// The two-player games: the network duels over the relay, by game slug, and
// the same games played by turns on one device, by catalogue id.
import type { Lazy, NetworkGameProps, SoloGameProps } from '../contracts';

export const NETWORK_GAMES: Record<string, Lazy<NetworkGameProps>> = {
  pong: () => import('./Pong').then((m) => m.PongNetwork),
  tictactoe: () => import('./TicTacToe').then((m) => m.TicTacToeNetwork),
  reversi: () => import('./Reversi').then((m) => m.ReversiNetwork),
  checkers: () => import('./Checkers').then((m) => m.CheckersNetwork),
  'air-hockey': () => import('./AirHockey').then((m) => m.AirHockeyNetwork),
  battleship: () => import('./Battleship').then((m) => m.BattleshipNetwork),
};

export const HOT_SEAT_GAMES: Record<string, Lazy<SoloGameProps>> = {
  tictactoe: () => import('./TicTacToe').then((m) => m.TicTacToeHotSeat),
  reversi: () => import('./Reversi').then((m) => m.ReversiHotSeat),
  checkers: () => import('./Checkers').then((m) => m.CheckersHotSeat),
  battleship: () => import('./Battleship').then((m) => m.BattleshipHotSeat),
};
