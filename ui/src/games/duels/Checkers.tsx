// Checkers ("Dames") on one device (red then black by turns) and over the
// relay (the host plays red). A click picks a piece that can move, a second
// click its landing square; a capture chain is played whole.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { NetworkGameProps, SoloGameProps } from '../contracts';
import { checkersFinalScore, checkersMoves, checkersWinner, countPieces, isKing, newCheckers, ownerOf, playable, playCheckers, type CheckersMove, type CheckersState, type Player } from './rules/checkers';
import { fr } from './texts';
import { SeatBar, syncedSchema, TurnDuelView, useStartScore, type TurnRules } from './turnDuel';

const T = fr.duels.checkers;
const landing = (m: CheckersMove) => m.path[m.path.length - 1];

function Board({ state, canPlay, onMove }: { state: CheckersState; canPlay: boolean; onMove: (m: CheckersMove) => void }) {
  const [selected, setSelected] = useState<number | null>(null);
  const moves = canPlay && !state.over ? checkersMoves(state.board, state.turn) : [];
  // Longer chains first, so a square two chains reach plays the one taking more.
  const fromSelected = moves.filter((m) => m.from === selected).sort((a, b) => b.captured.length - a.captured.length);
  const movable = new Set(moves.map((m) => m.from));
  const targets = new Set(fromSelected.map(landing));
  const click = (i: number) => {
    if (movable.has(i)) return setSelected(i === selected ? null : i);
    const m = fromSelected.find((x) => landing(x) === i);
    if (m) {
      setSelected(null);
      onMove(m);
    }
  };
  return (
    <div className="qzn-board qzn-checkers" role="grid">
      {state.board.map((sq, i) => {
        const r = Math.floor(i / 8);
        const c = i % 8;
        const owner = ownerOf(sq);
        const cls = [playable(r, c) ? 'dark' : '', i === selected ? 'selected' : '', targets.has(i) ? 'target' : ''].filter(Boolean).join(' ');
        return (
          <button key={i} type="button" data-testid={`checkers-cell-${r}-${c}`} data-piece={owner === null ? 'empty' : `${owner === 1 ? 'red' : 'black'}${isKing(sq) ? '-king' : ''}`}
            className={cls} disabled={!movable.has(i) && !targets.has(i)} onClick={() => click(i)}>
            {owner !== null && <span className={`qzn-piece ${owner === 1 ? 'red' : 'black'}`}>{isKing(sq) ? '♛' : ''}</span>}
          </button>
        );
      })}
    </div>
  );
}

function useSideName() {
  const { t } = useTranslation();
  return (p: Player) => (p === 1 ? t('duels.checkers.red', T.red) : t('duels.checkers.black', T.black));
}

function Counts({ state }: { state: CheckersState }) {
  const { t } = useTranslation();
  const mustCapture = !state.over && checkersMoves(state.board, state.turn).some((m) => m.captured.length > 0);
  return (
    <>
      <span className="qzn-duel-note" data-testid="checkers-count">
        {t('duels.checkers.count', { red: countPieces(state.board, 1), black: countPieces(state.board, 2), defaultValue: T.count })}
      </span>
      {mustCapture && <span className="qzn-duel-note">{t('duels.checkers.mustCapture', T.mustCapture)}</span>}
    </>
  );
}

/** A new reset key mounts a new board. */
export const CheckersHotSeat = (props: SoloGameProps) => <HotSeat key={props.resetKey} {...props} />;

function HotSeat({ onScore, onGameOver }: SoloGameProps) {
  const { t } = useTranslation();
  const name = useSideName();
  const [state, setState] = useState(newCheckers);
  useStartScore(onScore, 12);
  const move = (m: CheckersMove) => {
    const next = playCheckers(state, m);
    if (!next) return;
    setState(next);
    onScore(countPieces(next.board, 1));
    if (next.over) onGameOver(checkersFinalScore(next));
  };
  return (
    <div className="qzn-duel">
      <SeatBar winner={checkersWinner(state)} turn={state.turn} name={name}
        wins={(side) => t('duels.checkers.wins', { side, defaultValue: T.wins })} toMove={(side) => t('duels.checkers.turn', { side, defaultValue: T.turn })}>
        <Counts state={state} />
      </SeatBar>
      <Board state={state} canPlay onMove={move} />
    </div>
  );
}

const square = z.union([z.literal(0), z.literal(1), z.literal(2), z.literal(3), z.literal(4)]);
const player = z.union([z.literal(1), z.literal(2)]);
const checkersSchema = syncedSchema(z.object({
  board: z.array(square).length(64),
  turn: player,
  over: z.boolean(),
  lastMover: player.nullable(),
}));

const checkersRules: TurnRules<CheckersState, Player> = {
  schema: checkersSchema, fresh: newCheckers, sides: [1, 2], turn: (g) => g.turn, drawText: 'tie', winner: checkersWinner,
};

export function CheckersNetwork(props: NetworkGameProps) {
  const { t } = useTranslation();
  const name = useSideName();
  return (
    <TurnDuelView net={props} rules={checkersRules}
      note={(side) => t('duels.checkers.youAre', { side: name(side), defaultValue: T.youAre })}
      extra={(game) => <Counts state={game} />}
      board={(game, myTurn, play) => <Board state={game} canPlay={myTurn} onMove={(m) => play(playCheckers(game, m))} />} />
  );
}
