// Memory as a grid of cards: turn two; a pair stays, others turn back.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Board } from '../shared/Board';
import { useReport, useTimeouts } from '../shared/hooks';
import { tierOf, type TieredGameProps } from '../shared/types';
import { MATCH_SHOW_MS, MISS_SHOW_MS, allFound, columnsFor, finalScore, flip, isMatch, isPairShown, liveScore, newMemory, settle } from './logic';

function Run({ tier, onScore, onGameOver }: TieredGameProps) {
  const { t } = useTranslation();
  const [state, setState] = useState(() => newMemory(tierOf(tier), Math.random));
  const later = useTimeouts();
  const shown = isPairShown(state);
  const match = isMatch(state);
  useEffect(() => {
    if (shown) later(() => setState(settle), match ? MATCH_SHOW_MS : MISS_SHOW_MS);
  }, [shown, match, later]);
  const done = allFound(state);
  const score = done ? finalScore(state.moves) : liveScore(state.moves);
  useReport(score, done ? { score, cleared: true } : null, onScore, onGameOver);
  return (
    <Board game="memory" score={score} over={done} label={t('soloGames.memory.label')} hint={t('soloGames.memory.moves', { count: state.moves })}>
      <div className="qzn-memory-grid" style={{ gridTemplateColumns: `repeat(${columnsFor(state.cards.length)}, 1fr)` }}>
        {state.cards.map((symbol, i) => {
          const up = state.matched[i] || state.open.includes(i);
          return (
            <button key={i} type="button" className={`qzn-memory-card${up ? ' up' : ''}${state.matched[i] ? ' found' : ''}`} data-cell={i} onClick={() => setState((s) => flip(s, i))} aria-label={up ? symbol : t('soloGames.memory.hidden')}>
              {up ? symbol : ''}
            </button>
          );
        })}
      </div>
    </Board>
  );
}

export default function Memory(props: TieredGameProps) {
  return <Run key={props.resetKey} {...props} />;
}
