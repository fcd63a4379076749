// Reversi on one device (black then white by turns) and over the relay (the host plays black).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { NetworkGameProps, SoloGameProps } from '../contracts';
import { BLACK, countDiscs, newReversi, other, playReversi, reversiFinalScore, reversiMoves, reversiWinner, WHITE, type ReversiState, type Side } from './rules/reversi';
import { fr } from './texts';
import { SeatBar, syncedSchema, TurnDuelView, useStartScore, type TurnRules } from './turnDuel';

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
  useStartScore(onScore, 2);
  const { state } = game;
  const play = (i: number) => {
    const next = playReversi(state, i);
    if (!next) return;
    setGame({ state: next, before: state });
    onScore(countDiscs(next.board, BLACK));
    if (next.over) onGameOver(reversiFinalScore(next));
  };
  return (
    <div className="qzn-duel">
      <SeatBar winner={reversiWinner(state)} turn={state.turn} name={name}
        wins={(side) => t('duels.reversi.wins', { side, defaultValue: T.wins })} toMove={(side) => t('duels.reversi.turn', { side, defaultValue: T.turn })}>
        <Counts state={state} />
      </SeatBar>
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

const reversiRules: TurnRules<ReversiState, Side> = {
  schema: reversiSchema, fresh: newReversi, sides: [BLACK, WHITE], turn: (g) => g.turn, drawText: 'tie', winner: reversiWinner,
};

export function ReversiNetwork(props: NetworkGameProps) {
  const { t } = useTranslation();
  const name = useSideName();
  return (
    <TurnDuelView net={props} rules={reversiRules}
      note={(side) => t('duels.reversi.youAre', { side: name(side), defaultValue: T.youAre })}
      extra={(game) => <Counts state={game} />}
      board={(game, myTurn, play) => <Board state={game} canPlay={myTurn} onPlay={(i) => play(playReversi(game, i))} />} />
  );
}
