// 2048 as a grid of tiles, played with the arrow keys.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAutoFocus, useKeys, useReport } from '../shared/hooks';
import { tierOf, type TieredGameProps } from '../shared/types';
import { KEY_MOVES, new2048, play2048 } from './logic';
import '../solo.css';

function Run({ tier: rawTier, onScore, onGameOver }: TieredGameProps) {
  const { t } = useTranslation();
  const tier = tierOf(rawTier);
  const [state, setState] = useState(() => new2048(tier, Math.random));
  const board = useAutoFocus<HTMLDivElement>();
  useKeys((e) => {
    const move = KEY_MOVES[e.key];
    if (!move) return;
    e.preventDefault();
    setState((s) => play2048(s, move, tier, Math.random));
  }, !state.over);
  useReport(state.score, state.over ? { score: state.score, cleared: state.cleared } : null, onScore, onGameOver);
  return (
    <div ref={board} className="qzn-solo-board" tabIndex={0} data-testid="solo-game-2048" data-score={state.score} data-over={state.over ? 'true' : 'false'} aria-label={t('soloGames.g2048.label')}>
      <div className="qzn-2048-grid">
        {state.grid.flatMap((row, r) =>
          row.map((v, c) => (
            <div key={`${r}-${c}`} className={`qzn-2048-tile v${Math.min(v, 4096)}`} data-value={v}>
              {v || ''}
            </div>
          )),
        )}
      </div>
      <p className="qzn-solo-hint">{t('soloGames.g2048.hint')}</p>
    </div>
  );
}

export default function Game2048(props: TieredGameProps) {
  return <Run key={props.resetKey} {...props} />;
}
