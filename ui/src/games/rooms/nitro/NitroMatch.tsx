// The kart race: the state read every 110 ms and the controls sent every
// 90 ms (only when the pair changed) until a state says the race is over; the
// track is drawn once per state. Leaving happens once, when the view closes.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { nitroApi, type NitroInput, type NitroState } from '../../api';
import type { RoomMatchProps } from '../config';
import { MatchCanvas, MatchFrame } from '../MatchFrame';
import { useHeldKeys, useLiveMatch } from '../loop';
import { CANVAS_H, CANVAS_W, MEDALS, PRIZES, drawNitro, nitroDrawn, nitroResult, ownCar, placeOf } from './draw';
import { HeldKartKeys, KART_KEYS, kartInput, kartToSend } from './input';

export function NitroMatch({ roomId, onClose }: RoomMatchProps) {
  const { t } = useTranslation();
  const held = useRef(new HeldKartKeys());
  const lastSent = useRef<NitroInput>({ accel: 0, steer: 0 });
  const { state, error, canvas } = useLiveMatch<NitroState>({
    read: () => nitroApi.state(roomId), leave: () => nitroApi.leave(roomId),
    send: () => {
      const next = kartToSend(kartInput(held.current.keys), lastSent.current);
      if (!next) return;
      // A pair counts as sent once the back end took it: a failed send is
      // sent again at the next tick rather than leaving the kart on old controls.
      return nitroApi.input(roomId, next).then(() => {
        lastSent.current = next;
      }, () => undefined);
    },
    draw: drawNitro,
  });
  useHeldKeys(KART_KEYS, held.current);

  const drawn = nitroDrawn(state);
  const me = ownCar(state);
  const result = nitroResult(state);
  const laps = state?.track.laps ?? 3;
  const place = state ? placeOf(state) : 0;
  return (
    <MatchFrame game="nitro" error={error} hint="rooms.nitro.hint" onClose={onClose} hud={state && (
      <header className="qzn-rooms-hud">
        <span data-testid="nitro-lap">{t('rooms.nitro.lap', { lap: Math.min((me?.lap ?? 0) + 1, laps), laps })}</span>
        <span data-testid="nitro-rank">{place > 0 ? t('rooms.nitro.rank', { rank: place, n: state.cars.length }) : t('rooms.nitro.noRank')}</span>
      </header>
    )}>
      <div className="qzn-rooms-stage">
        <MatchCanvas shown={state !== null} canvas={canvas} width={CANVAS_W} height={CANVAS_H} data-testid="nitro-canvas"
          data-cars={drawn.cars} data-me={drawn.me} data-lap={drawn.lap} data-positions={drawn.positions} />
        {state && !state.finished && state.countdown > 0 && (
          <div className="qzn-rooms-overlay qzn-rooms-countdown" data-testid="nitro-countdown">{Math.ceil(state.countdown)}</div>
        )}
        {result && (
          <div className="qzn-rooms-card" data-testid="nitro-result" data-outcome={result.headline.kind}>
            <strong>
              {result.headline.kind === 'win' ? t('rooms.match.win')
                : result.headline.kind === 'place' ? t('rooms.nitro.place', { n: result.headline.place }) : t('rooms.nitro.over')}
            </strong>
            <ol className="qzn-rooms-standings">
              {result.podium.map((car, i) => {
                const pos = car.rank > 0 ? car.rank : i + 1;
                return (
                  <li key={car.seat} data-testid="nitro-standing" data-seat={car.seat} data-rank={car.rank}>
                    <span>{t('rooms.nitro.standing', { medal: MEDALS[pos - 1] ?? `${pos}.`, pseudo: car.pseudo })}</span>
                    {car.rank > 0 && PRIZES[car.rank - 1] !== undefined && (
                      <span className="qzn-rooms-gems">{t('rooms.nitro.prize', { n: PRIZES[car.rank - 1] })}</span>
                    )}
                  </li>
                );
              })}
            </ol>
            {result.gems > 0 && <span className="qzn-rooms-gems" data-testid="nitro-gems">{t('rooms.match.gems', { n: result.gems })}</span>}
          </div>
        )}
      </div>
    </MatchFrame>
  );
}
