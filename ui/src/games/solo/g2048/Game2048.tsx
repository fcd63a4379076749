// 2048 as a grid of tiles, played with the arrow keys.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Board } from '../shared/Board';
import { useKeys, useReport } from '../shared/hooks';
import { tierOf, type TieredGameProps } from '../shared/types';
import { KEY_MOVES, new2048, play2048 } from './logic';

function Run({ tier: rawTier, onScore, onGameOver }: TieredGameProps) {
  const { t } = useTranslation();
  const tier = tierOf(rawTier);
  const [state, setState] = useState(() => new2048(tier, Math.random));
  useKeys((e) => {
    const move = KEY_MOVES[e.key];
    if (!move) return;
    e.preventDefault();
    setState((s) => play2048(s, move, tier, Math.random));
  }, !state.over);
  useReport(state.score, state.over ? { score: state.score, cleared: state.cleared } : null, onScore, onGameOver);
  return (
    <Board game="2048" score={state.score} over={state.over} label={t('soloGames.g2048.label')} hint={t('soloGames.g2048.hint')}>
      <div className="qzn-2048-grid">
        {state.grid.flatMap((row, r) =>
          row.map((v, c) => (
            <div key={`${r}-${c}`} className={`qzn-2048-tile v${Math.min(v, 4096)}`} data-value={v}>
              {v || ''}
            </div>
          )),
        )}
      </div>
    </Board>
  );
}

export default function Game2048(props: TieredGameProps) {
  return <Run key={props.resetKey} {...props} />;
}
