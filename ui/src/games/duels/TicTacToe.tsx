// Tic-tac-toe on one device (X then O by turns) and over the relay (the host plays X).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { NetworkGameProps, SoloGameProps } from '../contracts';
import { newTtt, playTtt, tttHotSeatScore, tttLine, tttOutcome, type Mark, type TttState } from './rules/tictactoe';
import { fr } from './texts';
import { syncedSchema, TurnDuelView, type TurnRules } from './turnDuel';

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

const tttRules: TurnRules<TttState, Mark> = {
  schema: tttSchema, fresh: newTtt, sides: ['X', 'O'], turn: (g) => g.turn, drawText: 'draw',
  winner: (g) => tttOutcome(g.board),
};

export function TicTacToeNetwork(props: NetworkGameProps) {
  const { t } = useTranslation();
  return (
    <TurnDuelView net={props} rules={tttRules}
      note={(mark) => t('duels.ttt.youAre', { mark, defaultValue: T.ttt.youAre })}
      board={(game, myTurn, play) => <Board state={game} canPlay={myTurn} onPlay={(i) => play(playTtt(game, i))} />} />
  );
}
