// The whole-state exchange of the turn-based duels (tic-tac-toe, reversi,
// checkers) and the bar every network duel shows: the link state, the game's
// status line, "Rejouer" for the host after the end and "Quitter".
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { NetworkGameProps } from '../contracts';
import { adopt, advance, readPayload, TURN_POLL_MS, usePolling, useResultOnce, type Synced } from './sync';
import { fr } from './texts';
import './duels.css';

const T = fr.duels;
/** Every tenth poll a side sends its state again, so one lost push never stalls the game. */
const RESEND_EVERY = 10;

export function syncedSchema<G>(game: z.ZodType<G>): z.ZodType<Synced<G>> {
  return z.object({ seq: z.number().int().min(0), game }) as unknown as z.ZodType<Synced<G>>;
}

export interface TurnDuel<G> {
  /** null until the host's first state has arrived (guest). */
  state: Synced<G> | null;
  connected: boolean;
  /** Plays a move: the next state with `seq` + 1, pushed. */
  play: (game: G) => void;
  /** A fresh game with `seq` + 1, pushed. */
  rematch: () => void;
}

export function useTurnDuel<G>(props: Pick<NetworkGameProps, 'isHost' | 'push' | 'pull'>, schema: z.ZodType<Synced<G>>, fresh: () => G): TurnDuel<G> {
  const { isHost, push, pull } = props;
  const [state, setState] = useState<Synced<G> | null>(null);
  const [connected, setConnected] = useState(false);
  const current = useRef<Synced<G> | null>(null);
  const polls = useRef(0);
  const latest = useRef({ push, fresh });
  latest.current = { push, fresh };

  const hold = useCallback((s: Synced<G>, send: boolean) => {
    current.current = s;
    setState(s);
    if (send) latest.current.push(JSON.stringify(s));
  }, []);

  useEffect(() => {
    if (isHost && !current.current) hold(advance(null, latest.current.fresh()), true);
  }, [isHost, hold]);

  usePolling(pull, TURN_POLL_MS, (reply) => {
    if (reply.opponentPayload) setConnected(true);
    const next = adopt(current.current, readPayload(reply.opponentPayload, schema));
    // The guest answers what it adopts, so the host learns it is there.
    if (next && next !== current.current) hold(next, !isHost);
    else if (current.current && ++polls.current % RESEND_EVERY === 0) latest.current.push(JSON.stringify(current.current));
  });

  const play = useCallback((game: G) => hold(advance(current.current, game), true), [hold]);
  const rematch = useCallback(() => hold(advance(current.current, latest.current.fresh()), true), [hold]);
  return { state, connected, play, rematch };
}

export function DuelBar({ connected, status, over, isHost, onReplay, onLeave, children }: {
  connected: boolean;
  status: string;
  over: boolean;
  isHost: boolean;
  onReplay?: () => void;
  onLeave: () => void;
  children?: ReactNode;
}) {
  const { t } = useTranslation();
  return (
    <div className="qzn-duel-bar">
      <span className={`qzn-duel-link${connected ? ' on' : ''}`} data-testid="duel-link">
        {connected ? t('duels.connected', T.connected) : t('duels.connecting', T.connecting)}
      </span>
      <strong className="qzn-duel-status" data-testid="duel-status">{status}</strong>
      {children}
      <span className="qzn-duel-actions">
        {over && isHost && onReplay && (
          <button type="button" className="qzn-btn qzn-btn-primary qzn-btn-sm" data-testid="duel-replay" onClick={onReplay}>
            {t('duels.replay', T.replay)}
          </button>
        )}
        {over && !isHost && <span data-testid="duel-wait-host">{t('duels.waitHost', T.waitHost)}</span>}
        <button type="button" className="qzn-btn qzn-btn-ghost qzn-btn-sm" data-testid="duel-quit" onClick={onLeave}>
          {t('duels.quit', T.quit)}
        </button>
      </span>
    </div>
  );
}

/** The status line of a turn-based duel from this side's view. */
export function useTurnStatus() {
  const { t } = useTranslation();
  return (s: { waiting: boolean; outcome: 'win' | 'loss' | 'draw' | null; myTurn: boolean; drawText: 'draw' | 'tie' }) => {
    if (s.waiting) return t('duels.waitHost', T.waitHost);
    if (s.outcome === 'win') return t('duels.youWin', T.youWin);
    if (s.outcome === 'loss') return t('duels.theyWin', T.theyWin);
    if (s.outcome === 'draw') return s.drawText === 'draw' ? t('duels.draw', T.draw) : t('duels.tie', T.tie);
    return s.myTurn ? t('duels.yourTurn', T.yourTurn) : t('duels.theirTurn', T.theirTurn);
  };
}

/** What a turn-based game tells the shared duel view. */
export interface TurnRules<G, S> {
  schema: z.ZodType<Synced<G>>;
  fresh: () => G;
  /** [the host's side, the guest's side] */
  sides: readonly [S, S];
  /** The winning side, 'draw', or null while the game runs. */
  winner: (game: G) => S | 'draw' | null;
  turn: (game: G) => S;
  drawText: 'draw' | 'tie';
}

/** A turn-based duel over the relay: the bar, the status and the board,
 *  the result reported once per finished game. */
export function TurnDuelView<G, S>({ net, rules, note, extra, board }: {
  net: NetworkGameProps;
  rules: TurnRules<G, S>;
  /** "Tu joues …" */
  note: (mine: S) => string;
  extra?: (game: G) => ReactNode;
  /** The board; `play` takes the next state, or null for a refused move. */
  board: (game: G, myTurn: boolean, play: (next: G | null) => void) => ReactNode;
}) {
  const { isHost, push, pull, onLeave, onResult } = net;
  const statusOf = useTurnStatus();
  const duel = useTurnDuel<G>({ isHost, push, pull }, rules.schema, rules.fresh);
  const mine = rules.sides[isHost ? 0 : 1];
  const game = duel.state?.game ?? null;
  const w = game ? rules.winner(game) : null;
  const outcome = w === null ? null : w === 'draw' ? 'draw' : w === mine ? 'win' : 'loss';
  useResultOnce(duel.state?.seq ?? -1, outcome, onResult);
  const myTurn = !!game && !outcome && rules.turn(game) === mine;
  return (
    <div className="qzn-duel">
      <DuelBar connected={duel.connected} status={statusOf({ waiting: !game, outcome, myTurn, drawText: rules.drawText })} over={!!outcome} isHost={isHost} onReplay={duel.rematch} onLeave={onLeave}>
        <span className="qzn-duel-note">{note(mine)}</span>
        {game && extra?.(game)}
      </DuelBar>
      {game && board(game, myTurn, (next) => {
        if (next && myTurn) duel.play(next);
      })}
    </div>
  );
}

/** The bar of a board game on one device: who wins, or whose turn it is. */
export function SeatBar<S>({ winner, turn, name, wins, toMove, children }: {
  winner: S | 'draw' | null;
  turn: S;
  name: (side: S) => string;
  wins: (side: string) => string;
  toMove: (side: string) => string;
  children?: ReactNode;
}) {
  const { t } = useTranslation();
  const status = winner === 'draw' ? t('duels.tie', T.tie) : winner !== null ? wins(name(winner)) : toMove(name(turn));
  return (
    <div className="qzn-duel-bar">
      <strong className="qzn-duel-status" data-testid="duel-status">{status}</strong>
      {children}
    </div>
  );
}

/** Reports the starting score once, when a hot-seat game mounts. */
export function useStartScore(onScore: (score: number) => void, score: number) {
  const first = useRef({ onScore, score });
  useEffect(() => first.current.onScore(first.current.score), []);
}
