// Klondike as buttons: click a card, then a column or a foundation; the
// stock draws one card, or puts the waste back while redeals are left.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Board } from '../shared/Board';
import { useReport } from '../shared/hooks';
import { tierOf, type TieredGameProps } from '../shared/types';
import { cardLabel, draw, isRed, isWon, move, newSolitaire, type Card, type Source, type Target } from './logic';

function CardFace({ card, selected, onClick, testId }: { card: Card; selected?: boolean; onClick?: () => void; testId?: string }) {
  return (
    <button type="button" className={`qzn-card${card.up ? (isRed(card) ? ' red' : ' black') : ' back'}${selected ? ' selected' : ''}`} data-testid={testId} onClick={onClick}>
      {card.up ? cardLabel(card) : ''}
    </button>
  );
}

function Run({ tier, onScore, onGameOver }: TieredGameProps) {
  const { t } = useTranslation();
  const [state, setState] = useState(() => newSolitaire(tierOf(tier), Math.random));
  const [picked, setPicked] = useState<Source | null>(null);
  const won = isWon(state);
  useReport(state.score, won ? { score: state.score, cleared: true } : null, onScore, onGameOver);

  const tryTarget = (target: Target): boolean => {
    if (!picked) return false;
    const next = move(state, picked, target);
    setPicked(null);
    if (!next) return false;
    setState(next);
    return true;
  };
  const clickColumnCard = (col: number, index: number) => {
    if (picked && tryTarget({ to: 'column', col })) return;
    const card = state.columns[col][index];
    setPicked(card.up ? { from: 'column', col, index } : null);
  };
  const isPicked = (src: Source) => JSON.stringify(src) === JSON.stringify(picked);
  const waste = state.waste[state.waste.length - 1];

  return (
    <Board game="solitaire" className="qzn-solitaire" score={state.score} over={won} label={t('soloGames.solitaire.label')} hint={t('soloGames.solitaire.redealsLeft', { count: state.redealsLeft })}>
      <div className="qzn-solitaire-top">
        <button
          type="button"
          className={`qzn-card${state.stock.length ? ' back' : ' empty'}`}
          data-testid="solitaire-stock"
          aria-label={state.stock.length ? t('soloGames.solitaire.draw') : t('soloGames.solitaire.redeal', { count: state.redealsLeft })}
          onClick={() => {
            setPicked(null);
            setState((s) => draw(s));
          }}
        >
          {state.stock.length ? '' : state.redealsLeft > 0 ? '↻' : ''}
        </button>
        {waste ? (
          <CardFace card={waste} testId="solitaire-waste" selected={isPicked({ from: 'waste' })} onClick={() => setPicked(picked?.from === 'waste' ? null : { from: 'waste' })} />
        ) : (
          <span className="qzn-card empty" />
        )}
        <span className="qzn-solitaire-gap" />
        {state.foundations.map((pile, i) => {
          const top = pile[pile.length - 1];
          return (
            <button key={i} type="button" className={`qzn-card${top ? (isRed(top) ? ' red' : ' black') : ' empty'}`} data-testid={`solitaire-foundation-${i}`} onClick={() => tryTarget({ to: 'foundation', index: i })}>
              {top ? cardLabel(top) : 'A'}
            </button>
          );
        })}
      </div>
      <div className="qzn-solitaire-columns">
        {state.columns.map((col, c) => (
          <div key={c} className="qzn-solitaire-column" data-testid={`solitaire-column-${c}`}>
            {col.length === 0 && <button type="button" className="qzn-card empty" onClick={() => tryTarget({ to: 'column', col: c })} aria-label={t('soloGames.solitaire.emptyColumn')} />}
            {col.map((card, i) => (
              <CardFace key={i} card={card} selected={isPicked({ from: 'column', col: c, index: i })} onClick={() => clickColumnCard(c, i)} />
            ))}
          </div>
        ))}
      </div>
    </Board>
  );
}

export default function Solitaire(props: TieredGameProps) {
  return <Run key={props.resetKey} {...props} />;
}
