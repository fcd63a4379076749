// The board game's match: the state read every 800 ms (the first at once)
// until the game is over, one roll per turn by the player on turn, the board
// as a ring of cells with the players' tokens, the players beside it and the
// final ranking at the end. Leaving happens once, when the view closes before
// the end.
import { useTranslation } from 'react-i18next';
import { Button } from '../../../shell/kit';
import { kermesseApi, type KermesseCell, type KermessePlayer, type KermesseState } from '../../api';
import { seatColour } from '../tokens';
import type { RoomMatchProps } from '../config';
import { MatchFrame, MatchLoading } from '../MatchFrame';
import { initialOf, useMatchState } from '../lifecycle';
import { CELL, PRIZES, boardSize, cellKind, cellPosition, finalRanking, isMyTurn, shownRound, turnButton } from './board';

export const STATE_MS = 800;

const isOver = (s: KermesseState) => s.status === 'done' || s.room.status === 'done';

export function KermesseMatch({ roomId, onClose }: RoomMatchProps) {
  const { t } = useTranslation();
  const { state, error, over, act, acting: rolling } = useMatchState<KermesseState>({
    ms: STATE_MS, read: () => kermesseApi.state(roomId),
    leave: () => kermesseApi.leave(roomId), done: isOver, stopWhen: isOver,
  });
  const roll = () => act(() => kermesseApi.roll(roomId), t('rooms.kermesse.rollFailed'));

  const finished = state?.status === 'done';
  const button = state ? turnButton(state) : null;
  return (
    <MatchFrame game="kermesse" className="qzn-kermesse" error={error} over={over} onClose={onClose}>
      {/* The final ranking first: it is what the players look for once it is over. */}
      {state && finished && <FinalRanking players={state.players} mySeat={state.mySeat} />}
      {!state ? (
        <MatchLoading />
      ) : (
        <div className="qzn-kermesse-layout">
          <Board state={state} />
          <aside className="qzn-kermesse-side">
            <div className="qzn-kermesse-die-row">
              <span key={`${state.lastRoll}-${state.round}-${state.currentTurnSeat}`} className="qzn-kermesse-die" data-testid="kermesse-last-roll"
                data-roll={state.lastRoll ?? ''}>
                {state.lastRoll === null ? t('rooms.kermesse.noRoll') : t('rooms.kermesse.lastRoll', { n: state.lastRoll })}
              </span>
            </div>
            <p className="qzn-kermesse-event" data-testid="kermesse-event">{state.lastEventText}</p>
            {button && !over && (
              <Button data-testid="kermesse-roll" disabled={!isMyTurn(state) || rolling || over} onClick={() => void roll()}>
                {t(button.key, button.values)}
              </Button>
            )}
            <Players state={state} />
          </aside>
        </div>
      )}
    </MatchFrame>
  );
}

function Board({ state }: { state: KermesseState }) {
  const { t } = useTranslation();
  const n = state.board.length;
  const size = boardSize(n);
  const here = (cell: KermesseCell) => state.players.filter((p) => n > 0 && ((p.position % n) + n) % n === cell.index);
  return (
    <div className="qzn-kermesse-board" data-testid="kermesse-board" style={{ width: size, height: size }}>
      {state.board.map((cell) => {
        const kind = cellKind(cell.kind);
        const { x, y } = cellPosition(cell.index, n);
        const label = kind.text ? t(`rooms.kermesse.cells.${kind.text}.label`) : cell.kind;
        const hint = kind.text ? t(`rooms.kermesse.cells.${kind.text}.hint`) : '';
        return (
          <div key={cell.index} className="qzn-kermesse-cell" data-testid="kermesse-cell" data-index={cell.index} data-kind={cell.kind}
            title={hint ? `${label} — ${hint}` : label} style={{ left: x, top: y, width: CELL, height: CELL, background: kind.colour }}>
            <span className="qzn-kermesse-emoji" aria-hidden>{kind.emoji}</span>
            <small>{label}</small>
            <span className="qzn-kermesse-tokens">
              {here(cell).map((p) => (
                <span key={p.seat} className={`qzn-kermesse-token${p.seat === state.mySeat ? ' qzn-kermesse-mine' : ''}`} data-testid="kermesse-token"
                  data-seat={p.seat} title={p.pseudo} style={{ background: seatColour(p.seat) }} />
              ))}
            </span>
          </div>
        );
      })}
      <div className="qzn-kermesse-centre">
        <strong>{t('rooms.kermesse.title')}</strong>
        <span data-testid="kermesse-round">
          {state.status === 'done' ? t('rooms.kermesse.over') : t('rooms.kermesse.round', { round: shownRound(state), max: state.maxRounds })}
        </span>
      </div>
    </div>
  );
}

function Avatar({ player }: { player: KermessePlayer }) {
  return player.avatarUrl ? (
    <img className="qzn-kermesse-avatar" src={player.avatarUrl} alt="" />
  ) : (
    <span className="qzn-kermesse-avatar" aria-hidden>{initialOf(player.pseudo)}</span>
  );
}

function Players({ state }: { state: KermesseState }) {
  const { t } = useTranslation();
  return (
    <div className="qzn-kermesse-players">
      <h4 className="qzn-rooms-heading">{t('rooms.kermesse.players')}</h4>
      <ul data-testid="kermesse-players">
        {state.players.map((p) => (
          <li key={p.seat} className="qzn-kermesse-player" data-testid="kermesse-player" data-seat={p.seat} data-coins={p.coins} data-stars={p.stars}
            data-current={state.status === 'playing' && p.seat === state.currentTurnSeat}>
            <span className="qzn-kermesse-swatch" style={{ background: seatColour(p.seat) }} aria-hidden />
            <Avatar player={p} />
            <span className="qzn-kermesse-pseudo">{p.pseudo}{p.seat === state.mySeat ? t('rooms.kermesse.me') : ''}</span>
            <span>{t('rooms.kermesse.stars', { n: p.stars })}</span>
            <span>{t('rooms.kermesse.coins', { n: p.coins })}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

function FinalRanking({ players, mySeat }: { players: KermessePlayer[]; mySeat: number }) {
  const { t } = useTranslation();
  return (
    <div className="qzn-kermesse-result" data-testid="kermesse-result">
      <strong>{t('rooms.kermesse.finished')}</strong>
      <span>{t('rooms.kermesse.ranking')}</span>
      <ol>
        {finalRanking(players).map((p, i) => (
          <li key={p.seat} data-testid="kermesse-rank" data-seat={p.seat} data-me={p.seat === mySeat}>
            <span className="qzn-kermesse-swatch" style={{ background: seatColour(p.seat) }} aria-hidden />
            <span className="qzn-kermesse-pseudo">{p.pseudo}</span>
            <span>{t('rooms.kermesse.stars', { n: p.stars })}</span>
            <span>{t('rooms.kermesse.coins', { n: p.coins })}</span>
            {PRIZES[i] !== undefined && <span className="qzn-rooms-gems">{t('rooms.match.gems', { n: PRIZES[i] })}</span>}
          </li>
        ))}
      </ol>
    </div>
  );
}
