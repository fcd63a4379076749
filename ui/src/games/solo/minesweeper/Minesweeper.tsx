// Minesweeper as a grid of buttons: click opens, right click flags.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Board } from '../shared/Board';
import { useReport } from '../shared/hooks';
import { tierOf, type TieredGameProps } from '../shared/types';
import { adjacentMines, minesScore, newMines, reveal, toggleFlag } from './logic';

function Run({ tier, onScore, onGameOver }: TieredGameProps) {
  const { t } = useTranslation();
  const [state, setState] = useState(() => newMines(tierOf(tier), Math.random));
  const score = minesScore(state);
  const over = state.status !== 'playing';
  useReport(score, over ? { score, cleared: state.status === 'won' } : null, onScore, onGameOver);
  return (
    <Board game="minesweeper" score={score} over={over} label={t('soloGames.minesweeper.label')} hint={t('soloGames.minesweeper.hint')}>
      <div className="qzn-mines-grid">
        {state.mines.map((mine, i) => {
          const open = state.revealed[i];
          const n = open && !mine ? adjacentMines(state.mines, i) : 0;
          return (
            <button
              key={i}
              type="button"
              className={`qzn-mines-cell${open ? ' open' : ''}${open && mine ? ' mine' : ''}`}
              data-cell={i}
              data-n={n || undefined}
              disabled={over}
              onClick={() => setState((s) => reveal(s, i))}
              onContextMenu={(e) => {
                e.preventDefault();
                setState((s) => toggleFlag(s, i));
              }}
            >
              {open ? (mine ? '💣' : n || '') : state.flagged[i] ? '🚩' : ''}
            </button>
          );
        })}
      </div>
    </Board>
  );
}

export default function Minesweeper(props: TieredGameProps) {
  return <Run key={props.resetKey} {...props} />;
}
