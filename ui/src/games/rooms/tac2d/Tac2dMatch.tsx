// The shooter's match: the state read every 70 ms (the host's reads advance
// the match), the input sent every 60 ms, the arena drawn on every display
// frame from the latest state. Buying, the round and match ends are shown
// from the state; leaving happens once, when the view closes.
import { useRef, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../../shell/kit';
import { tac2dApi, type Point, type Tac2dState, type Team } from '../../api';
import { useFrameLoop } from '../../duels/realtime';
import type { RoomMatchProps } from '../config';
import { MatchCanvas, MatchFrame } from '../MatchFrame';
import { useMatchState, useTicker, useWindowKeys } from '../lifecycle';
import { drawTac2d, tac2dDrawn } from './draw';
import { MOVE_KEYS, buildTac2dInput, toArena } from './input';

export const STATE_MS = 70;
export const INPUT_MS = 60;

const teamName = (team: Team) => (team === 'T' ? 'rooms.tac2d.teamT' : 'rooms.tac2d.teamCT');
const upSeconds = (s: number) => Math.max(0, Math.ceil(s));
// The state names its weapons in French; a screen names them by id in the
// interface's language, the state's name standing in for an id it does not know.
const weaponKey = (id: number) => `rooms.tac2d.weapons.${id}`;

export function Tac2dMatch({ roomId, onClose }: RoomMatchProps) {
  const { t } = useTranslation();
  const keys = useRef(new Set<string>());
  const pointer = useRef<Point | null>(null);
  const pointerDown = useRef(false);
  const canvas = useRef<HTMLCanvasElement>(null);
  const { state, error, latest } = useMatchState<Tac2dState>({
    ms: STATE_MS, read: () => tac2dApi.state(roomId), fallback: t('rooms.tac2d.notFound'),
    leave: () => tac2dApi.leave(roomId), done: (s) => s.room.status === 'done',
  });

  useTicker(INPUT_MS, () => {
    const me = latest.current?.players.find((p) => p.isMe) ?? null;
    return tac2dApi.input(roomId, buildTac2dInput(keys.current, pointer.current, pointerDown.current, me)).catch(() => undefined);
  });

  useWindowKeys(
    (e) => {
      const k = e.key.toLowerCase();
      if (MOVE_KEYS.has(k)) e.preventDefault();
      keys.current.add(k);
    },
    (e) => keys.current.delete(e.key.toLowerCase()),
    () => keys.current.clear(),
  );

  const site = t('rooms.tac2d.site');
  useFrameLoop((_elapsed, now) => {
    const el = canvas.current;
    const s = latest.current;
    if (!el || !s) return;
    const drawn = tac2dDrawn(s);
    el.dataset.players = String(drawn.players);
    el.dataset.me = drawn.me;
    el.dataset.positions = drawn.positions;
    const ctx = el.getContext('2d');
    if (ctx) drawTac2d(ctx, s, now, site);
  });

  const aim = (e: PointerEvent<HTMLCanvasElement>) => {
    const s = latest.current;
    pointer.current = toArena(e.clientX, e.clientY, e.currentTarget.getBoundingClientRect(), s?.width ?? 480, s?.height ?? 360);
  };

  const me = state?.players.find((p) => p.isMe) ?? null;
  const weaponOf = (w: { id: number; name: string }) => t(weaponKey(w.id), { defaultValue: w.name });
  const held = state?.weapons.find((w) => w.id === state.myWeapon);
  const weaponName = held ? weaponOf(held) : t(weaponKey(0));
  const phaseText = state && ['buy', 'live', 'round_over'].includes(state.phase)
    ? `${t(`rooms.tac2d.phase.${state.phase}`)} · ${t('rooms.tac2d.seconds', { s: upSeconds(state.secondsLeft) })}`
    : '';
  const bomb = state?.bomb;
  return (
    <MatchFrame game="tac2d" error={error} hint="rooms.tac2d.hint" onClose={onClose}>
      <header className="qzn-rooms-hud">
        <span data-testid="tac2d-score">
          <b style={{ color: 'var(--qzn-tac2d-t)' }}>T {state?.scoreT ?? 0}</b> – <b style={{ color: 'var(--qzn-tac2d-ct)' }}>{state?.scoreCt ?? 0} CT</b>
        </span>
        {state?.started && (
          <>
            <span data-testid="tac2d-money" data-money={state.myMoney}>{t('rooms.tac2d.money', { n: state.myMoney })}</span>
            <span data-testid="tac2d-weapon">{weaponName}</span>
          </>
        )}
        {bomb?.state === 'planted' && <span data-testid="tac2d-bomb">{t('rooms.tac2d.fuse', { s: upSeconds(bomb.fuse) })}</span>}
        {bomb?.state === 'carried' && bomb.carried && <span data-testid="tac2d-bomb">💣 {t('rooms.tac2d.carried')}</span>}
        <span data-testid="tac2d-phase" data-phase={state?.phase ?? ''}>{phaseText}</span>
        <span data-testid="tac2d-round">{t('rooms.tac2d.round', { round: state?.round ?? 0, target: state?.targetRounds ?? 8 })}</span>
      </header>
      <div className="qzn-rooms-stage">
        <MatchCanvas
          shown={state !== null}
          canvas={canvas}
          width={state?.width ?? 480}
          height={state?.height ?? 360}
          data-testid="tac2d-canvas"
          onPointerMove={aim}
          onPointerDown={(e) => {
            aim(e);
            pointerDown.current = true;
          }}
          onPointerUp={() => (pointerDown.current = false)}
          onPointerLeave={() => (pointerDown.current = false)}
          onContextMenu={(e) => e.preventDefault()}
        />
        {state?.phase === 'buy' && <div className="qzn-rooms-overlay" data-testid="tac2d-buy-overlay">{t('rooms.tac2d.buyOverlay', { s: upSeconds(state.secondsLeft) })}</div>}
        {state?.phase === 'round_over' && state.roundWinner && (
          <div className="qzn-rooms-card" data-testid="tac2d-round-over">{t('rooms.tac2d.roundWon', { team: t(teamName(state.roundWinner)) })}</div>
        )}
        {state?.phase === 'match_over' && state.matchWinner && (
          <div className="qzn-rooms-card" data-testid="tac2d-match-over">
            <strong>{t('rooms.tac2d.matchWon', { team: t(teamName(state.matchWinner)) })}</strong>
            <span>{t('rooms.tac2d.finalScore', { t: state.scoreT, ct: state.scoreCt })}</span>
            {me?.team === state.matchWinner && <span className="qzn-rooms-gems" data-testid="tac2d-gems">{t('rooms.tac2d.gems')}</span>}
          </div>
        )}
      </div>
      {state?.phase === 'buy' && (
        <ul className="qzn-rooms-weapons" data-testid="tac2d-weapons">
          {state.weapons.map((w) => {
            const owned = w.id === state.myWeapon;
            return (
              <li key={w.id}>
                <Button size="sm" variant="secondary" disabled={owned || w.price > state.myMoney} data-testid={`tac2d-buy-${w.id}`}
                  onClick={() => void tac2dApi.buy(roomId, w.id).catch(() => undefined)}>
                  {weaponOf(w)} · {t('rooms.tac2d.price', { n: w.price })}{owned && ` · ${t('rooms.tac2d.equipped')}`}
                </Button>
              </li>
            );
          })}
        </ul>
      )}
    </MatchFrame>
  );
}
