// Tic-tac-toe on one device (X then O by turns) and over the relay (the host plays X).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { NetworkGameProps, SoloGameProps } from '../contracts';
import { newTtt, playTtt, tttHotSeatScore, tttLine, tttOutcome, type Mark, type TttState } from './rules/tictactoe';
import { useResultOnce } from './sync';
import { fr } from './texts';
import { DuelBar, syncedSchema, useTurnDuel, useTurnStatus } from './turnDuel';

const T = fr.duels;

function Board({ state, canPlay, onPlay }: { state: TttState; canPlay: boolean; onPlay: (i: number) => void }) {
  const line = tttLine(state.board);
  const over = tttOutcome(state.board) !== null;
  return (
    <div className="qzn-board qzn-ttt" role="grid">
      {state.board.map((cell, i) => (
        <button
          key={i}
          type="button"
          data-testid={`ttt-cell-${i}`}
          className={line?.includes(i) ? 'win' : ''}
          disabled={!canPlay || over || cell !== null}
          aria-label={cell ?? String(i + 1)}
          onClick={() => onPlay(i)}
        >
          {cell}
        </button>
      ))}
    </div>
  );
}

/** A new reset key mounts a new board. */
export const TicTacToeHotSeat = (props: SoloGameProps) => <HotSeat key={props.resetKey} {...props} />;

function HotSeat({ onScore, onGameOver }: SoloGameProps) {
  const { t } = useTranslation();
  const [state, setState] = useState(newTtt);
  const outcome = tttOutcome(state.board);
  const play = (i: number) => {
    const next = playTtt(state, i);
    if (!next) return;
    setState(next);
    const o = tttOutcome(next.board);
    if (o === null) return;
    onScore(tttHotSeatScore(o));
    onGameOver(tttHotSeatScore(o));
  };
  const status = outcome === 'draw' ? t('duels.draw', T.draw)
    : outcome ? t('duels.ttt.wins', { mark: outcome, defaultValue: T.ttt.wins })
      : t('duels.ttt.turn', { mark: state.turn, defaultValue: T.ttt.turn });
  return (
    <div className="qzn-duel">
      <strong className="qzn-duel-status" data-testid="duel-status">{status}</strong>
      <Board state={state} canPlay onPlay={play} />
    </div>
  );
}

const tttSchema = syncedSchema(z.object({
  board: z.array(z.enum(['X', 'O']).nullable()).length(9),
  turn: z.enum(['X', 'O']),
}));

export function TicTacToeNetwork({ isHost, push, pull, onLeave, onResult }: NetworkGameProps) {
  const { t } = useTranslation();
  const statusOf = useTurnStatus();
  const duel = useTurnDuel<TttState>({ isHost, push, pull }, tttSchema, newTtt);
  const mine: Mark = isHost ? 'X' : 'O';
  const game = duel.state?.game ?? null;
  const o = game ? tttOutcome(game.board) : null;
  const outcome = o === null ? null : o === 'draw' ? 'draw' : o === mine ? 'win' : 'loss';
  useResultOnce(duel.state?.seq ?? -1, outcome, onResult);
  const myTurn = !!game && game.turn === mine && !outcome;
  return (
    <div className="qzn-duel">
      <DuelBar connected={duel.connected} status={statusOf({ waiting: !game, outcome, myTurn, drawText: 'draw' })} over={!!outcome} isHost={isHost} onReplay={duel.rematch} onLeave={onLeave}>
        <span className="qzn-duel-note">{t('duels.ttt.youAre', { mark: mine, defaultValue: T.ttt.youAre })}</span>
      </DuelBar>
      {game && (
        <Board state={game} canPlay={myTurn} onPlay={(i) => {
          const next = playTtt(game, i);
          if (next && myTurn) duel.play(next);
        }} />
      )}
    </div>
  );
}
