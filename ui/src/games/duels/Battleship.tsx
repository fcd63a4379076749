// Battleship ("Bataille navale") on one device, with a screen handing the
// device over between turns, and over the relay, where each side keeps its
// fleet to itself and answers the other's shots.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { NetworkGameProps, SoloGameProps } from '../contracts';
import {
  battleOutbox, battleView, canFire, cellName, fireBattle, fireHotSeat, fleetCells, newBattleSide, newHotSeatBattle, receiveBattle,
  rematchBattle, resultsFor, shipsSunk, SIZE, type BattlePayload, type BattleSide, type Fleet, type HotSeatBattle, type Seat,
} from './rules/battleship';
import { readPayload, TURN_POLL_MS, usePolling, useResultOnce } from './sync';
import { fr } from './texts';
import { DuelBar, useStartScore } from './turnDuel';
import './duels.css';

const T = fr.duels.battleship;
const CELLS = Array.from({ length: SIZE * SIZE }, (_, i) => i);

/** One 10 × 10 grid: `fleet` shows ships (own waters), `hits` marks the shots that hit. */
function Grid({ id, fleet, shots, hits, canShoot, onShoot }: {
  id: 'own' | 'target'; fleet?: Fleet; shots: readonly number[]; hits: ReadonlySet<number>; canShoot: boolean; onShoot?: (cell: number) => void;
}) {
  const ships = fleet ? fleetCells(fleet) : new Set<number>();
  const fired = new Set(shots);
  return (
    <div className="qzn-board qzn-bs-grid" role="grid">
      {CELLS.map((i) => {
        const state = fired.has(i) ? (hits.has(i) ? 'hit' : 'miss') : ships.has(i) ? 'ship' : 'water';
        return (
          <button key={i} type="button" data-testid={`battleship-${id}-cell-${i}`} data-state={state} className={state} aria-label={cellName(i)}
            disabled={!canShoot || fired.has(i)} onClick={() => onShoot?.(i)}>
            {state === 'hit' ? '✕' : state === 'miss' ? '•' : ''}
          </button>
        );
      })}
    </div>
  );
}

function useShotText() {
  const { t } = useTranslation();
  return (cell: number, hit: boolean) =>
    t('duels.battleship.lastShot', { cell: cellName(cell), result: hit ? t('duels.battleship.hit', T.hit) : t('duels.battleship.miss', T.miss), defaultValue: T.lastShot });
}

const hitSet = (fleet: Fleet, shots: readonly number[]) => new Set(shots.filter((s) => fleetCells(fleet).has(s)));

/** A new reset key mounts a new battle with new fleets. */
export const BattleshipHotSeat = (props: SoloGameProps) => <HotSeat key={props.resetKey} {...props} />;

function HotSeat({ onScore, onGameOver }: SoloGameProps) {
  const { t } = useTranslation();
  const shotText = useShotText();
  const [battle, setBattle] = useState<HotSeatBattle>(() => newHotSeatBattle());
  const [handing, setHanding] = useState(true);
  useStartScore(onScore, 0);
  const player = (s: Seat) => t('duels.battleship.player', { n: s + 1, defaultValue: T.player });
  const me = battle.turn;
  const foe: Seat = me === 0 ? 1 : 0;
  const shoot = (cell: number) => {
    const next = fireHotSeat(battle, cell);
    if (!next) return;
    setBattle(next);
    const sunk = shipsSunk(next.fleets[1], next.shots[0]);
    if (next.last?.by === 0) onScore(sunk);
    if (next.winner !== null) onGameOver(sunk);
    else if (next.turn !== me) setHanding(true);
  };
  if (handing && battle.winner === null) {
    return (
      <div className="qzn-duel qzn-bs-pass" data-testid="battleship-pass">
        <h3>{t('duels.battleship.passTo', T.passTo)} {player(me)}</h3>
        {battle.last && <p data-testid="battleship-last-shot">{shotText(battle.last.cell, battle.last.hit)}</p>}
        <button type="button" className="qzn-btn qzn-btn-primary qzn-btn-md" data-testid="battleship-ready" onClick={() => setHanding(false)}>
          {t('duels.battleship.ready', T.ready)}
        </button>
      </div>
    );
  }
  const status = battle.winner !== null ? t('duels.battleship.wins', { name: player(battle.winner), defaultValue: T.wins }) : player(me);
  return (
    <div className="qzn-duel">
      <div className="qzn-duel-bar">
        <strong className="qzn-duel-status" data-testid="duel-status">{status}</strong>
        <span className="qzn-duel-note">{t('duels.battleship.sunk', { n: shipsSunk(battle.fleets[foe], battle.shots[me]), defaultValue: T.sunk })}</span>
      </div>
      {battle.last && <p className="qzn-duel-note" data-testid="battleship-last-shot">
        {battle.last.hit && battle.last.by === me && battle.winner === null ? t('duels.battleship.shootAgain', T.shootAgain) : shotText(battle.last.cell, battle.last.hit)}
      </p>}
      <div className="qzn-bs">
        <figure>
          <Grid id="target" shots={battle.shots[me]} hits={hitSet(battle.fleets[foe], battle.shots[me])} canShoot={battle.winner === null} onShoot={shoot} />
          <figcaption>{t('duels.battleship.enemyWaters', T.enemyWaters)}</figcaption>
        </figure>
        <figure>
          <Grid id="own" fleet={battle.fleets[me]} shots={battle.shots[foe]} hits={hitSet(battle.fleets[me], battle.shots[foe])} canShoot={false} />
          <figcaption>{t('duels.battleship.yourFleet', T.yourFleet)}</figcaption>
        </figure>
      </div>
    </div>
  );
}

const cells = z.array(z.number().int().min(0).max(SIZE * SIZE - 1)).max(SIZE * SIZE);
const payloadSchema: z.ZodType<BattlePayload> = z.object({
  shots: cells,
  results: z.array(z.union([z.literal(0), z.literal(1)])).max(SIZE * SIZE),
  rematch: z.number().int().min(0),
  seq: z.number().int().min(0),
});
const RESEND_EVERY = 10;

export function BattleshipNetwork({ isHost, push, pull, onLeave, onResult }: NetworkGameProps) {
  const { t } = useTranslation();
  const [side, setSide] = useState<BattleSide>(() => newBattleSide(isHost ? 'host' : 'guest'));
  const [connected, setConnected] = useState(false);
  const current = useRef(side);
  const sent = useRef('');
  const polls = useRef(0);
  const send = (s: BattleSide, force = false) => {
    const text = JSON.stringify(battleOutbox(s));
    if (force || text !== sent.current) {
      sent.current = text;
      push(text);
    }
  };
  const hold = (s: BattleSide) => {
    current.current = s;
    setSide(s);
    send(s);
  };
  // Both sides announce their (empty) shot list at once.
  useEffect(() => {
    send(current.current, true);
    // Only on arrival.
  }, []);
  usePolling(pull, TURN_POLL_MS, (reply) => {
    if (reply.opponentPayload) setConnected(true);
    const p = readPayload(reply.opponentPayload, payloadSchema);
    const next = p ? receiveBattle(current.current, p) : current.current;
    if (next !== current.current) hold(next);
    if (++polls.current % RESEND_EVERY === 0) send(current.current, true);
  });

  const view = battleView(side);
  const me = side.role;
  const outcome = view.winner === null ? null : view.winner === me ? 'win' : 'loss';
  useResultOnce(side.rematch, outcome, onResult);
  // No shot before the other side is there to answer it.
  const mine = connected && canFire(side);
  const oppShots = side.opp?.shots ?? [];
  const myHits = new Set(side.shots.filter((_, k) => side.opp?.results[k] === 1));
  const theirResults = resultsFor(side.fleet, oppShots);
  const theirHits = new Set(oppShots.filter((_, k) => theirResults[k] === 1));
  const status = !connected && !isHost ? t('duels.waitHost', fr.duels.waitHost)
    : outcome === 'win' ? t('duels.youWin', fr.duels.youWin)
      : outcome === 'loss' ? t('duels.theyWin', fr.duels.theyWin)
        : view.turn === me && view.awaitingResult ? t('duels.battleship.shotPending', T.shotPending)
          : mine ? t('duels.yourTurn', fr.duels.yourTurn) : t('duels.theirTurn', fr.duels.theirTurn);
  return (
    <div className="qzn-duel">
      <DuelBar connected={connected} status={status} over={!!outcome} isHost={isHost} onReplay={() => hold(rematchBattle(current.current))} onLeave={onLeave}>
        <span className="qzn-duel-note">{t('duels.battleship.hits', { n: me === 'host' ? view.hostHits : view.guestHits, defaultValue: T.hits })}</span>
      </DuelBar>
      <div className="qzn-bs">
        <figure>
          <Grid id="target" shots={side.shots} hits={myHits} canShoot={mine} onShoot={(cell) => {
            const next = fireBattle(current.current, cell);
            if (next) hold(next);
          }} />
          <figcaption>{t('duels.battleship.enemyWaters', T.enemyWaters)}</figcaption>
        </figure>
        <figure>
          <Grid id="own" fleet={side.fleet} shots={oppShots} hits={theirHits} canShoot={false} />
          <figcaption>{t('duels.battleship.yourFleet', T.yourFleet)}</figcaption>
        </figure>
      </div>
    </div>
  );
}
