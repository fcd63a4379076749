// The replay of a simulated match: the clock runs one minute every 60 ms up
// to 90 and the score counts the goals recorded at or before the minute. A
// forfeit has nothing to play back: its stored score shows at 90.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../shell/kit';
import { kopaApi, type KopaEvent, type KopaReplay } from '../api';
import { failureText } from '../rooms/lifecycle';

export const REPLAY_STEP_MS = 60;
export const FULL_TIME = 90;

/** The score at a minute: the goals at or before it, by side. */
export function scoreAt(replay: KopaReplay, minute: number): [number, number] {
  let home = 0;
  let away = 0;
  for (const e of replay.events) {
    if (e.kind !== 'goal' || e.minute > minute) continue;
    if (e.clubId === replay.fixture.homeClubId) home += 1;
    else away += 1;
  }
  return [home, away];
}

export function MatchReplay({ fixtureId, onBack }: { fixtureId: number; onBack: () => void }) {
  const { t } = useTranslation();
  const [replay, setReplay] = useState<KopaReplay | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [minute, setMinute] = useState(0);
  const [playing, setPlaying] = useState(true);
  const forfeit = replay?.fixture.status === 'forfeit';

  useEffect(() => {
    let on = true;
    kopaApi.replay(fixtureId).then(
      (r) => {
        if (!on) return;
        setReplay(r);
        setMinute(r.fixture.status === 'forfeit' ? FULL_TIME : 0);
      },
      (e: unknown) => on && setFailed(failureText(e, t('kopa.replay.failed'))),
    );
    return () => {
      on = false;
    };
  }, [fixtureId, t]);

  const running = replay !== null && !forfeit && playing && minute < FULL_TIME;
  useEffect(() => {
    if (!running) return;
    const id = setInterval(() => setMinute((m) => Math.min(FULL_TIME, m + 1)), REPLAY_STEP_MS);
    return () => clearInterval(id);
  }, [running]);

  const back = <Button variant="secondary" data-testid="kopa-replay-back" onClick={onBack}>{t('kopa.replay.back')}</Button>;
  if (!replay) return <div className="qzn-kopa-section"><p className="qzn-muted">{failed ?? t('kopa.replay.loading')}</p>{back}</div>;

  const { fixture } = replay;
  const [home, away] = forfeit ? [fixture.homeGoals, fixture.awayGoals] : scoreAt(replay, minute);
  const shown: KopaEvent[] = forfeit ? [] : replay.events.filter((e) => e.minute <= minute).reverse();
  const restart = () => {
    setMinute(0);
    setPlaying(true);
  };
  const toggle = () => (minute >= FULL_TIME ? restart() : setPlaying((p) => !p));
  const toggleText = minute >= FULL_TIME ? t('kopa.replay.again') : playing ? t('kopa.replay.pause') : t('kopa.replay.play');

  return (
    <div className="qzn-kopa-section qzn-kopa-replay" data-testid="kopa-replay" data-fixture-id={fixture.id} data-minute={minute}>
      <div className="qzn-kopa-scoreboard">
        <span className="qzn-kopa-team">{fixture.homeName}</span>
        <strong data-testid="kopa-replay-score">{`${home} - ${away}`}</strong>
        <span className="qzn-kopa-team">{fixture.awayName}</span>
      </div>
      <p className="qzn-kopa-clock"><span data-testid="kopa-replay-minute">{t('kopa.replay.minute', { n: minute })}</span></p>
      <span className="qzn-kopa-bar qzn-kopa-progress" role="progressbar" aria-valuemin={0} aria-valuemax={FULL_TIME} aria-valuenow={minute}>
        <span style={{ width: `${(minute / FULL_TIME) * 100}%` }} />
      </span>
      {forfeit ? (
        <p className="qzn-kopa-warn">{t('kopa.replay.forfeit')}</p>
      ) : (
        <>
          <div className="qzn-room-actions">
            <Button data-testid="kopa-replay-toggle" onClick={toggle}>{toggleText}</Button>
            {minute < FULL_TIME && <Button variant="secondary" data-testid="kopa-replay-restart" onClick={restart}>{t('kopa.replay.restart')}</Button>}
          </div>
          {shown.length === 0 ? (
            <p className="qzn-muted">{minute === 0 ? t('kopa.replay.kickoff') : t('kopa.replay.nothingYet')}</p>
          ) : (
            <ul className="qzn-kopa-list">
              {shown.map((e, i) => (
                <li key={`${e.minute}-${i}`} data-testid="kopa-replay-event" data-kind={e.kind}>
                  <small>{t('kopa.replay.minute', { n: e.minute })}</small>
                  <span aria-hidden>{e.kind === 'goal' ? '⚽' : '🟨'}</span>
                  <span>{e.label}</span>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
      {back}
    </div>
  );
}
