// Sudoku as a grid of buttons: pick a cell, then a digit or ✕.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Board } from '../shared/Board';
import { useKeys, useReport } from '../shared/hooks';
import { tierOf, type TieredGameProps } from '../shared/types';
import { enter, isWrong, newSudoku, select, sudokuScore } from './logic';

function Run({ tier, onScore, onGameOver }: TieredGameProps) {
  const { t } = useTranslation();
  const [state, setState] = useState(() => newSudoku(tierOf(tier), Math.random));
  const { score, done } = useMemo(() => sudokuScore(state), [state]);
  useKeys((e) => {
    if (/^[1-9]$/.test(e.key)) setState((s) => enter(s, Number(e.key)));
    else if (e.key === 'Backspace' || e.key === 'Delete' || e.key === '0') setState((s) => enter(s, 0));
  }, !done);
  useReport(score, done ? { score, cleared: true } : null, onScore, onGameOver);
  return (
    <Board game="sudoku" score={score} over={done} label={t('soloGames.sudoku.label')}>
      <div className="qzn-sudoku-grid">
        {state.values.map((v, i) => (
          <button
            key={i}
            type="button"
            className={`qzn-sudoku-cell${state.given[i] ? ' given' : ''}${state.selected === i ? ' selected' : ''}${isWrong(state, i) ? ' wrong' : ''}`}
            data-cell={i}
            aria-pressed={state.selected === i}
            disabled={done}
            onClick={() => setState((s) => select(s, i))}
          >
            {v || ''}
          </button>
        ))}
      </div>
      <div className="qzn-sudoku-pad">
        {[1, 2, 3, 4, 5, 6, 7, 8, 9].map((d) => (
          <button key={d} type="button" disabled={done} onClick={() => setState((s) => enter(s, d))}>
            {d}
          </button>
        ))}
        <button type="button" disabled={done} aria-label={t('soloGames.sudoku.erase')} onClick={() => setState((s) => enter(s, 0))}>
          ✕
        </button>
      </div>
    </Board>
  );
}

export default function Sudoku(props: TieredGameProps) {
  return <Run key={props.resetKey} {...props} />;
}
