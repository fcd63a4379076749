// Reversi on one device (black then white by turns) and over the relay (the host plays black).
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { NetworkGameProps, SoloGameProps } from '../contracts';
import { BLACK, countDiscs, newReversi, other, playReversi, reversiFinalScore, reversiMoves, reversiWinner, WHITE, type ReversiState, type Side } from './rules/reversi';
import { useResultOnce } from './sync';
import { fr } from './texts';
import { DuelBar, syncedSchema, useTurnDuel, useTurnStatus } from './turnDuel';

const T = fr.duels.reversi;

function Board({ state, canPlay, onPlay }: { state: ReversiState; canPlay: boolean; onPlay: (i: number) => void }) {
  const legal = new Set(canPlay && !state.over ? reversiMoves(state.board, state.turn) : []);
  return (
    <div className="qzn-board qzn-reversi" role="grid">
      {state.board.map((d, i) => (
        <button
          key={i}
          type="button"
          data-testid={`reversi-cell-${Math.floor(i / 8)}-${i % 8}`}
          data-disc={d === BLACK ? 'black' : d === WHITE ? 'white' : 'empty'}
          className={legal.has(i) ? 'legal' : ''}
          disabled={!legal.has(i)}
          onClick={() => onPlay(i)}
        >
          {d !== 0 && <span className={`qzn-disc ${d === BLACK ? 'black' : 'white'}`} />}
        </button>
      ))}
    </div>
  );
}

function useSideName() {
  const { t } = useTranslation();
  return (s: Side) => (s === BLACK ? t('duels.reversi.black', T.black) : t('duels.reversi.white', T.white));
}

function Counts({ state }: { state: ReversiState }) {
  const { t } = useTranslation();
  return (
    <span className="qzn-duel-note" data-testid="reversi-count">
      {t('duels.reversi.count', { black: countDiscs(state.board, BLACK), white: countDiscs(state.board, WHITE), defaultValue: T.count })}
    </span>
  );
}

/** "White has no move: black plays again", when the last move kept the turn. */
function PassNote({ before, after }: { before: ReversiState | null; after: ReversiState }) {
  const { t } = useTranslation();
  const name = useSideName();
  if (!before || after.over || before.turn !== after.turn) return null;
  return <p className="qzn-duel-note" data-testid="reversi-pass">{t('duels.reversi.again', { side: name(other(after.turn)), other: name(after.turn), defaultValue: T.again })}</p>;
}

/** A new reset key mounts a new board. */
export const ReversiHotSeat = (props: SoloGameProps) => <HotSeat key={props.resetKey} {...props} />;

function HotSeat({ onScore, onGameOver }: SoloGameProps) {
  const { t } = useTranslation();
  const name = useSideName();
  const [game, setGame] = useState<{ state: ReversiState; before: ReversiState | null }>(() => ({ state: newReversi(), before: null }));
  const start = useRef(onScore);
  useEffect(() => start.current(countDiscs(newReversi().board, BLACK)), []);
  const { state } = game;
  const play = (i: number) => {
    const next = playReversi(state, i);
    if (!next) return;
    setGame({ state: next, before: state });
    onScore(countDiscs(next.board, BLACK));
    if (next.over) onGameOver(reversiFinalScore(next));
  };
  const winner = reversiWinner(state);
  const status = winner === 'draw' ? t('duels.tie', fr.duels.tie)
    : winner ? t('duels.reversi.wins', { side: name(winner), defaultValue: T.wins })
      : t('duels.reversi.turn', { side: name(state.turn), defaultValue: T.turn });
  return (
    <div className="qzn-duel">
      <div className="qzn-duel-bar">
        <strong className="qzn-duel-status" data-testid="duel-status">{status}</strong>
        <Counts state={state} />
      </div>
      <PassNote before={game.before} after={state} />
      <Board state={state} canPlay onPlay={play} />
    </div>
  );
}

const reversiSchema = syncedSchema(z.object({
  board: z.array(z.union([z.literal(0), z.literal(1), z.literal(2)])).length(64),
  turn: z.union([z.literal(1), z.literal(2)]),
  over: z.boolean(),
}));

export function ReversiNetwork({ isHost, push, pull, onLeave, onResult }: NetworkGameProps) {
  const { t } = useTranslation();
  const name = useSideName();
  const statusOf = useTurnStatus();
  const duel = useTurnDuel<ReversiState>({ isHost, push, pull }, reversiSchema, newReversi);
  const mine: Side = isHost ? BLACK : WHITE;
  const game = duel.state?.game ?? null;
  const w = game ? reversiWinner(game) : null;
  const outcome = w === null ? null : w === 'draw' ? 'draw' : w === mine ? 'win' : 'loss';
  useResultOnce(duel.state?.seq ?? -1, outcome, onResult);
  const myTurn = !!game && !game.over && game.turn === mine;
  return (
    <div className="qzn-duel">
      <DuelBar connected={duel.connected} status={statusOf({ waiting: !game, outcome, myTurn, drawText: 'tie' })} over={!!outcome} isHost={isHost} onReplay={duel.rematch} onLeave={onLeave}>
        <span className="qzn-duel-note">{t('duels.reversi.youAre', { side: name(mine), defaultValue: T.youAre })}</span>
        {game && <Counts state={game} />}
      </DuelBar>
      {game && (
        <Board state={game} canPlay={myTurn} onPlay={(i) => {
          const next = playReversi(game, i);
          if (next && myTurn) duel.play(next);
        }} />
      )}
    </div>
  );
}
