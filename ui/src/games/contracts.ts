// How the hub and its frames talk to the games they run. A game is a React
// component; the frame owns the scores, the relay and the result toasts.
import type { ComponentType } from 'react';
import type { NetSession, NetPull } from './api';

/** A solo game (and a hot-seat two-player game played on one device). */
export interface SoloGameProps {
  /** A new value restarts the game from scratch. */
  resetKey: number;
  /** The difficulty tier, from 1 (games without tiers ignore it). */
  tier?: number;
  /** The running score, shown by the frame. */
  onScore: (score: number) => void;
  /** Called once when a game ends, with its final score and whether the
   *  tier was cleared (the frame then offers the next, harder tier). */
  onGameOver: (finalScore: number, cleared?: boolean) => void;
}
export type SoloGame = ComponentType<SoloGameProps>;
export type HotSeatGame = ComponentType<SoloGameProps>;

export type DuelOutcome = 'win' | 'loss' | 'draw';

/** A network duel played over the two-player relay. */
export interface NetworkGameProps {
  session: NetSession;
  isHost: boolean;
  /** Fire and forget: failures are ignored, the next state goes anyway. */
  push: (payload: string) => void;
  pull: () => Promise<NetPull>;
  onLeave: () => void;
  /** Reported once per finished game, when its outcome is known. */
  onResult: (outcome: DuelOutcome) => void;
}
export type NetworkGame = ComponentType<NetworkGameProps>;

/** A component loaded on first use. */
export type Lazy<P> = () => Promise<ComponentType<P>>;
