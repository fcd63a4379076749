// The energy race: the state read every 110 ms and the direction sent every
// 90 ms, on the bomb maze's rules without its bomb, until a state says the
// race is over; the grid is drawn once per state. Leaving happens once, when
// the view closes.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { rushApi, type RushDir, type RushState } from '../../api';
import { DIRECTION_KEYS, HeldDirections, mazeInput } from '../bombix/input';
import type { RoomMatchProps } from '../config';
import { MatchCanvas, MatchFrame } from '../MatchFrame';
import { useHeldKeys, useLiveMatch } from '../loop';
import { TILE, clock, drawRush, ownPlayer, rushDrawn, rushOutcome, rushRanking } from './draw';

const PHASES = ['collecte', 'confrontation', 'surcharge'];

export function RushMatch({ roomId, onClose }: RoomMatchProps) {
  const { t } = useTranslation();
  const held = useRef(new HeldDirections());
  const lastSent = useRef<RushDir>('none');
  const { state, error, canvas } = useLiveMatch<RushState>({
    read: () => rushApi.state(roomId), leave: () => rushApi.leave(roomId),
    send: () => {
      const next = mazeInput(held.current.current(), false, lastSent.current);
      if (!next) return;
      lastSent.current = next.dir;
      return rushApi.input(roomId, next.dir).catch(() => undefined);
    },
    draw: drawRush,
  });
  useHeldKeys(DIRECTION_KEYS, held.current);

  const drawn = rushDrawn(state);
  const me = ownPlayer(state);
  const outcome = rushOutcome(state);
  const phase = state && PHASES.includes(state.phase) ? state.phase : null;
  const width = (state?.width ?? 19) * TILE;
  const height = (state?.height ?? 15) * TILE;
  return (
    <MatchFrame game="rush" error={error} hint="rooms.rush.hint" onClose={onClose} hud={state && (
      <header className="qzn-rooms-hud">
        <strong data-testid="rush-phase" data-phase={state.phase}>{phase ? t(`rooms.rush.phase.${phase}.label`) : state.phase}</strong>
        <span data-testid="rush-time">{clock(state.remainingSecs)}</span>
        <span data-testid="rush-score">{t('rooms.rush.score', { n: me?.score ?? 0 })}</span>
        {state.revealActive && <span data-testid="rush-revealed">{t('rooms.rush.revealed')}</span>}
        {phase && <small className="qzn-muted">{t(`rooms.rush.phase.${phase}.hint`)}</small>}
      </header>
    )}>
      <div className="qzn-rooms-side">
        <div className="qzn-rooms-stage">
          <MatchCanvas shown={state !== null} canvas={canvas} width={width} height={height} data-testid="rush-canvas"
            data-players={drawn.players} data-me={drawn.me} data-positions={drawn.positions} />
          {outcome && (
            <div className="qzn-rooms-card" data-testid="rush-result" data-outcome={outcome.kind}>
              {outcome.kind === 'win' && <strong>{t('rooms.match.win')}</strong>}
              {outcome.kind === 'winner' && <strong>{t('rooms.rush.winner', { pseudo: outcome.pseudo })}</strong>}
              {outcome.kind === 'draw' && <strong>{t('rooms.rush.draw')}</strong>}
              {outcome.kind !== 'draw' && <span>{t('rooms.rush.winnerScore', { n: outcome.score })}</span>}
            </div>
          )}
        </div>
        {state && (
          <section aria-label={t('rooms.rush.ranking')}>
            <h4 className="qzn-rooms-heading">{t('rooms.rush.ranking')}</h4>
            <ol className="qzn-rooms-ranking" data-testid="rush-ranking">
              {rushRanking(state).map((p) => (
                <li key={p.seat} data-testid="rush-rank" data-seat={p.seat} data-me={p.seat === state.mySeat} data-connected={p.connected}>
                  {p.pseudo} · {t('rooms.rush.score', { n: p.score })}
                  {p.revealed && <span className="qzn-muted"> · {t('rooms.rush.carried', { n: p.carried })}</span>}
                </li>
              ))}
            </ol>
          </section>
        )}
      </div>
    </MatchFrame>
  );
}
