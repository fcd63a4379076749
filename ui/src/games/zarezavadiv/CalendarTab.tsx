// The calendar tab: the season's fixtures by round and the league table,
// the match day any member plays, and the host's close of a finished season.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../shell/kit';
import { kopaApi, type KopaFixture, type KopaLeague, type KopaSeasonClose, type KopaStanding } from '../api';
import { failureText } from '../rooms/lifecycle';
import type { TabProps } from './parts';

interface Season { fixtures: KopaFixture[]; standings: KopaStanding[]; league: KopaLeague }

/** The rounds in ascending order, each with its fixtures. */
export function roundsOf(fixtures: readonly KopaFixture[]): [number, KopaFixture[]][] {
  const by = new Map<number, KopaFixture[]>();
  for (const f of fixtures) by.set(f.roundNo, [...(by.get(f.roundNo) ?? []), f]);
  return [...by.entries()].sort((a, b) => a[0] - b[0]);
}
/** The smallest round that still has a scheduled fixture, or null. */
export function nextRound(fixtures: readonly KopaFixture[]): number | null {
  const open = fixtures.filter((f) => f.status === 'scheduled').map((f) => f.roundNo);
  return open.length === 0 ? null : Math.min(...open);
}
export const signedDiff = (n: number) => (n > 0 ? `+${n}` : String(n));

export function CalendarTab({ leagueId, reload, onError, isOpen, onReplay }: TabProps & { onReplay: (fixtureId: number) => void }) {
  const { t } = useTranslation();
  const [season, setSeason] = useState<Season | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [sub, setSub] = useState<'fixtures' | 'standings'>('fixtures');
  const [busy, setBusy] = useState<'play' | 'close' | null>(null);
  const [playMessage, setPlayMessage] = useState<string | null>(null);
  const [closed, setClosed] = useState<KopaSeasonClose | null>(null);

  const load = async () => {
    try {
      const [fixtures, standings, lobby] = await Promise.all([kopaApi.fixtures(leagueId), kopaApi.standings(leagueId), kopaApi.lobby(leagueId)]);
      if (isOpen()) setSeason({ fixtures, standings, league: lobby.league });
    } catch (e) {
      if (isOpen()) setFailed(failureText(e, t('kopa.calendar.loadFailed')));
    }
  };
  useEffect(() => {
    void load();
    // Loaded when the tab opens; the actions load again.
  }, [leagueId]);

  if (!season) return <p className="qzn-muted">{failed ?? t('rooms.lobby.loading')}</p>;
  const { fixtures, standings, league } = season;
  const next = nextRound(fixtures);
  const finished = fixtures.length > 0 && next === null;

  const play = async () => {
    if (busy || next === null) return;
    setBusy('play');
    try {
      const r = await kopaApi.playDue(leagueId);
      if (!isOpen()) return;
      setPlayMessage(r.played === 0 ? t('kopa.calendar.noneToPlay') : t('kopa.calendar.playedLine', {
        round: r.roundNo,
        matches: t('kopa.calendar.matches', { count: r.played }),
        forfeits: r.forfeits > 0 ? t('kopa.calendar.forfeits', { count: r.forfeits }) : '',
        remaining: r.remainingRounds,
      }));
      await Promise.all([load(), reload()]);
    } catch (e) {
      if (isOpen()) onError(failureText(e, t('kopa.calendar.playFailed')));
    } finally {
      if (isOpen()) setBusy(null);
    }
  };
  const close = async () => {
    if (busy) return;
    setBusy('close');
    try {
      const r = await kopaApi.advanceSeason(leagueId);
      if (!isOpen()) return;
      setClosed(r);
      setPlayMessage(null);
      await Promise.all([load(), reload()]);
    } catch (e) {
      if (isOpen()) onError(failureText(e, t('kopa.calendar.closeFailed')));
    } finally {
      if (isOpen()) setBusy(null);
    }
  };

  return (
    <div className="qzn-kopa-section">
      <div className="qzn-kopa-subtabs">
        <button type="button" role="tab" aria-selected={sub === 'fixtures'} data-testid="kopa-subtab-fixtures" onClick={() => setSub('fixtures')}>{t('kopa.calendar.fixtures')}</button>
        <button type="button" role="tab" aria-selected={sub === 'standings'} data-testid="kopa-subtab-standings" onClick={() => setSub('standings')}>{t('kopa.calendar.standings')}</button>
        <span className="qzn-muted" data-testid="kopa-season-no" data-season={league.seasonNo}>{t('kopa.calendar.season', { n: league.seasonNo })}</span>
      </div>
      <div className="qzn-room-actions">
        <Button data-testid="kopa-play-round" disabled={busy !== null || next === null} onClick={() => void play()}>
          {next === null ? t('kopa.calendar.seasonOver') : t('kopa.calendar.play', { n: next })}
        </Button>
        {league.isHost && finished && (
          <Button variant="secondary" data-testid="kopa-close-season" disabled={busy !== null} onClick={() => void close()}>
            {busy === 'close' ? t('kopa.calendar.closing') : t('kopa.calendar.close', { n: league.seasonNo })}
          </Button>
        )}
      </div>
      {playMessage && <p className="qzn-kopa-message" aria-live="polite" data-testid="kopa-play-message">{playMessage}</p>}
      {closed && (
        <div className="qzn-kopa-message" aria-live="polite" data-testid="kopa-close-result">
          <strong>{t('kopa.calendar.champion', { name: closed.championName })}</strong>
          {closed.gemsAwarded > 0 && <span className="qzn-rooms-gems"> {t('kopa.calendar.gems', { n: closed.gemsAwarded })}</span>}
          <span> · {t('kopa.calendar.newSeason', { n: closed.newSeasonNo })}</span>
          <span> · {t('kopa.calendar.released', { count: closed.releasedPlayers })}</span>
        </div>
      )}
      {sub === 'fixtures' ? (
        fixtures.length === 0 ? (
          <p className="qzn-muted">{t('kopa.calendar.empty')}</p>
        ) : (
          roundsOf(fixtures).map(([round, list]) => (
            <section key={round} className="qzn-kopa-round" data-testid="kopa-round" data-round={round} data-next={round === next ? 'true' : undefined}>
              <h5>{t('kopa.calendar.round', { n: round })} {round === next && <small className="qzn-kopa-next">{t('kopa.calendar.toPlay')}</small>}</h5>
              <ul className="qzn-kopa-list">
                {list.map((f) => <FixtureRow key={f.id} fixture={f} onReplay={onReplay} />)}
              </ul>
            </section>
          ))
        )
      ) : (
        <StandingsTable rows={standings} />
      )}
    </div>
  );
}

function FixtureRow({ fixture: f, onReplay }: { fixture: KopaFixture; onReplay: (id: number) => void }) {
  const { t } = useTranslation();
  const score = (
    <>
      <span data-testid="kopa-fixture-score">{f.played ? `${f.homeGoals} - ${f.awayGoals}` : t('kopa.calendar.vs')}</span>
      {f.status === 'forfeit' && <small className="qzn-kopa-warn"> {t('kopa.calendar.forfeitMark')}</small>}
    </>
  );
  return (
    <li data-testid="kopa-fixture" data-fixture-id={f.id} data-status={f.status}>
      <span className="qzn-kopa-team">{f.homeName}</span>
      {f.played ? <button type="button" className="qzn-kopa-score" onClick={() => onReplay(f.id)}>{score}</button> : <span className="qzn-kopa-score">{score}</span>}
      <span className="qzn-kopa-team">{f.awayName}</span>
    </li>
  );
}

function StandingsTable({ rows }: { rows: readonly KopaStanding[] }) {
  const { t } = useTranslation();
  if (rows.length === 0) return <p className="qzn-muted">{t('kopa.calendar.standingsEmpty')}</p>;
  return (
    <table className="qzn-kopa-table">
      <thead>
        <tr>
          <th>{t('kopa.calendar.rank')}</th><th>{t('kopa.calendar.club')}</th><th>{t('kopa.calendar.played')}</th><th>{t('kopa.calendar.wins')}</th>
          <th>{t('kopa.calendar.draws')}</th><th>{t('kopa.calendar.losses')}</th><th>{t('kopa.calendar.diff')}</th><th>{t('kopa.calendar.points')}</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => (
          <tr key={r.clubId} data-testid="kopa-standing" data-club-id={r.clubId} data-rank={r.rank} data-me={r.isMe ? 'true' : undefined}>
            <td>{r.rank}</td><td>{r.clubName}</td><td>{r.played}</td><td>{r.wins}</td><td>{r.draws}</td><td>{r.losses}</td>
            <td data-testid="kopa-standing-diff">{signedDiff(r.goalDiff)}</td><td data-testid="kopa-standing-points">{r.points}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
