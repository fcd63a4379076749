// The shooter's lobby extras: the format (1v1 to 5v5) and the number of
// rounds chosen before creating, and the two team columns of the room.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../../shell/kit';
import { tac2dApi, type RoomInfo, type Team } from '../../api';
import type { MenuExtrasProps, RoomExtrasProps, StartBlock } from '../config';
import { failureText } from '../lifecycle';

export const FORMATS = [1, 2, 3, 4, 5] as const;
export const DEFAULT_TEAM_SIZE = 2;
export const MAX_ROUNDS = 30;
const TEAMS: readonly Team[] = ['T', 'CT'];

/** The rounds field's number, 1 to 30, or null (the back end's default) when empty or unreadable. */
export function roundsArg(text: string): number | null {
  if (text.trim() === '') return null;
  const n = Math.round(Number(text));
  return Number.isFinite(n) ? Math.min(MAX_ROUNDS, Math.max(1, n)) : null;
}

export function Tac2dMenuExtras({ value, onChange, disabled }: MenuExtrasProps) {
  const { t } = useTranslation();
  const size = typeof value.teamSize === 'number' ? value.teamSize : DEFAULT_TEAM_SIZE;
  const [rounds, setRounds] = useState(typeof value.targetRounds === 'number' ? String(value.targetRounds) : '');
  return (
    <div className="qzn-rooms-format">
      <div className="qzn-rooms-row" role="group">
        {FORMATS.map((n) => (
          <button key={n} type="button" className="qzn-rooms-pick" aria-pressed={size === n} disabled={disabled} data-testid={`tac2d-format-${n}`}
            onClick={() => onChange({ ...value, teamSize: n })}>
            {t('rooms.tac2d.format', { n })}
          </button>
        ))}
      </div>
      <label className="qzn-rooms-rounds">
        {t('rooms.tac2d.rounds')}
        <input type="number" min={1} max={MAX_ROUNDS} step={1} placeholder="8" value={rounds} disabled={disabled} data-testid="tac2d-rounds"
          onChange={(e) => {
            setRounds(e.target.value);
            onChange({ ...value, targetRounds: roundsArg(e.target.value) });
          }} />
      </label>
    </div>
  );
}

export function Tac2dTeams({ room, members, onRoom, onError, renderMember }: RoomExtrasProps) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const size = room.teamSize ?? DEFAULT_TEAM_SIZE;
  const choose = async (team: Team) => {
    setBusy(true);
    try {
      const r = await tac2dApi.setTeam(room.id, team);
      onRoom(r.room, r.members);
    } catch (e) {
      onError(failureText(e, t('rooms.tac2d.teamFailed')));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="qzn-rooms-teams">
      {TEAMS.map((team) => {
        const mine = members.filter((m) => m.team === team);
        const count = team === 'T' ? room.countT ?? mine.length : room.countCt ?? mine.length;
        const full = count >= size;
        return (
          <section key={team} className={`qzn-rooms-team qzn-rooms-team-${team}`} data-testid={`tac2d-team-${team}`}>
            <h5>{team} <span className="qzn-muted">{count}/{size}</span></h5>
            <ul>{mine.map(renderMember)}</ul>
            <Button size="sm" variant="secondary" disabled={busy || full} data-testid={`tac2d-join-${team}`} onClick={() => void choose(team)}>
              {full ? t('rooms.tac2d.full') : t('rooms.tac2d.joinTeam', { team })}
            </Button>
          </section>
        );
      })}
    </div>
  );
}

export const tac2dCapacity = (room: RoomInfo) => 2 * (room.teamSize ?? DEFAULT_TEAM_SIZE);

export const tac2dShareLine = (room: RoomInfo) => {
  const n = room.teamSize ?? DEFAULT_TEAM_SIZE;
  return { key: 'rooms.tac2d.share', values: { format: `${n}v${n}`, rounds: room.targetRounds ?? 8 } };
};

export const tac2dStartBlock = (room: RoomInfo): StartBlock | null =>
  (room.countT ?? 0) > 0 && (room.countCt ?? 0) > 0 ? null : { label: 'rooms.tac2d.needTeams', tip: 'rooms.tac2d.needTeamsTip' };
