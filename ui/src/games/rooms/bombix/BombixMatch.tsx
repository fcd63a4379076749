// The bomb maze's match: the state read every 110 ms and the input sent every
// 90 ms until a state says the match is finished; the grid is drawn once per
// state. Leaving happens once, when the view closes.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { bombixApi, type BombixDir, type BombixState } from '../../api';
import type { RoomMatchProps } from '../config';
import { MatchCanvas, MatchFrame } from '../MatchFrame';
import { useHeldKeys, useLiveMatch } from '../loop';
import { TILE, bombixOutcome, drawBombix, drawnPlayers, ownPowers } from './draw';
import { BOMB_KEY, DIRECTION_KEYS, HeldDirections, mazeInput } from './input';

export function BombixMatch({ roomId, onClose }: RoomMatchProps) {
  const { t } = useTranslation();
  const held = useRef(new HeldDirections());
  const bomb = useRef(false);
  const lastSent = useRef<BombixDir>('none');
  const { state, error, canvas } = useLiveMatch<BombixState>({
    read: () => bombixApi.state(roomId), leave: () => bombixApi.leave(roomId),
    send: () => {
      const next = mazeInput(held.current.current(), bomb.current, lastSent.current);
      if (!next) return;
      bomb.current = false;
      lastSent.current = next.dir;
      return bombixApi.input(roomId, next.dir, next.dropBomb).catch(() => undefined);
    },
    draw: drawBombix,
    mark: (el, s) => {
      const shown = drawnPlayers(s);
      el.dataset.players = String(shown.length);
      el.dataset.alive = String(shown.filter((p) => p.alive).length);
    },
  });
  useHeldKeys(DIRECTION_KEYS, held.current, { [BOMB_KEY]: () => (bomb.current = true) });

  const outcome = bombixOutcome(state);
  const powers = state ? ownPowers(state) : null;
  const seated = state?.players.some((p) => p.seat === state.mySeat) ?? false;
  const width = (state?.width ?? 15) * TILE;
  const height = (state?.height ?? 13) * TILE;
  return (
    <MatchFrame game="bombix" error={error} hint="rooms.bombix.hint" onClose={onClose}
      status={<span data-testid="bombix-footer">{powers ?? (seated ? t('rooms.bombix.dead') : '')}</span>}>
      <div className="qzn-rooms-stage">
        <MatchCanvas shown={state !== null && state.grid.length > 0} canvas={canvas} width={width} height={height} data-testid="bombix-canvas" />
        {outcome && (
          <div className="qzn-rooms-card" data-testid="bombix-result" data-outcome={outcome.kind}>
            {outcome.kind === 'win' && (
              <>
                <strong>{t('rooms.match.win')}</strong>
                <span className="qzn-rooms-gems">{t('rooms.bombix.gems')}</span>
              </>
            )}
            {outcome.kind === 'winner' && <strong>{t('rooms.bombix.winner', { pseudo: outcome.pseudo })}</strong>}
            {outcome.kind === 'draw' && <strong>{t('rooms.bombix.draw')}</strong>}
          </div>
        )}
      </div>
    </MatchFrame>
  );
}
