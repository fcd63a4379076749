// A group's tournaments: the upcoming, running and past lists, the three-step
// creation for group admins, registration and check-in of the caller's
// parties, and the detail (bracket or standings, podium, participants),
// read again every 10 s while open. Times come in UTC and show in local time.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { groupPageApi } from '../../groups/api';
import { partiesFromRows } from '../../parties';
import { errorText } from '../../shell/bridge';
import { Button, Dialog, EmptyState, ReadFailure, UserText } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { formatDateTime } from '../../shell/i18n/time';
import { showToast } from '../../shell/toasts';
import { usePolling, useReloadWhenBack } from '../../shell/usePolling';
import { tournamentsApi, type GroupMatch, type GroupTournament, type Participant } from './api';
import { groupFormatHint, groupFormatLabel, groupGameLabel, groupStateLabel, shortStart } from './labels';
import {
  countdown, defaultStart, eligibleParties, groupMatches, groupTitle, parseUtc, roundRobinStandings, sections, startsAtUtc,
} from './logic';
import { fr } from './texts';
import './tournaments.css';

const T = fr.groupTournaments;
const LIST_LIMIT = 50;
const DETAIL_POLL_MS = 10000;

// Labels and hints are looked up by id in the texts (labels.ts).
export const GROUP_GAMES = ['cs2', 'rust', 'minecraft'] as const;
export const GROUP_FORMATS = ['single_elimination', 'double_elimination', 'round_robin'] as const;
const MAX_TEAMS = [4, 8, 16, 32];
const TEAM_SIZES = [1, 2, 3, 5];

const whenText = (s: string | null) => shortStart(s) ?? '—';
const toInputValue = (d: Date) => {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
};

export function GroupTournamentsTab({ groupId, manageGuild }: { groupId: string; manageGuild: boolean }) {
  const { t } = useTranslation();
  const token = useAuthStore((st) => st.token);
  const [list, setList] = useState<GroupTournament[]>([]);
  const [open, setOpen] = useState<string | null>(null);
  const [detail, setDetail] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  // Why the list could not be read: in place of a list never read (not known
  // to hold none), as a toast over one that shows; read again once calls
  // answer again.
  const [failure, setFailure] = useState<string | null>(null);
  const read = useRef(false);
  const load = useCallback(async () => {
    try {
      setList(await tournamentsApi.listByGroup(groupId, LIST_LIMIT));
      read.current = true;
      setFailure(null);
    } catch (e) {
      if (read.current) showToast({ variant: 'danger', title: errorText(e) });
      setFailure(errorText(e));
    }
  }, [groupId]);
  useEffect(() => {
    setList([]);
    read.current = false;
    setFailure(null);
    if (token) void load();
  }, [token, load]);
  useReloadWhenBack(load, failure !== null);
  if (!token) return <EmptyState title={t('groupTournaments.title', T.title)} description={t('groupTournaments.noSession', T.noSession)} />;
  const s = sections(list);
  const row = (x: GroupTournament) => (
    <li key={x.id} data-testid={`gt-row-${x.id}`}>
      <button
        type="button"
        className="qzn-gt-row"
        onClick={() => (x.state === 'running' || x.state === 'finished' ? setDetail(x.id) : setOpen(open === x.id ? null : x.id))}
      >
        <strong>{groupGameLabel(x.game)}</strong> <span>{groupFormatLabel(x.format)}</span> <span>{x.maxParticipants}</span>{' '}
        <span>{`${x.teamSize}v${x.teamSize}`}</span> <span>{whenText(x.startsAt)}</span> <em>{groupStateLabel(x.state)}</em>
      </button>
      {open === x.id && x.state !== 'running' && x.state !== 'finished' &&
        (x.state === 'check_in' ? <CheckinPanel tournament={x} /> : <RegistrationPanel tournament={x} />)}
    </li>
  );
  return (
    <div className="qzn-gt" data-testid="group-tournaments">
      <header className="qzn-gt-head">
        <h3>{t('groupTournaments.title', T.title)}</h3>
        {manageGuild && <Button onClick={() => setCreating(true)}>{t('groupTournaments.create', T.create)}</Button>}
      </header>
      {!read.current && failure !== null ? <ReadFailure testId="group-tournaments-failure" reason={failure} /> : ([['upcoming', s.upcoming], ['running', s.running], ['past', s.past]] as const).map(([key, rows]) => (
        <section key={key}>
          <h4>{t(`groupTournaments.${key}`, T[key])}</h4>
          {rows.length === 0 ? <p className="qzn-gt-muted">{t('groupTournaments.none', T.none)}</p> : <ul className="qzn-gt-list">{rows.map(row)}</ul>}
        </section>
      ))}
      {creating && (
        <CreateWizard
          groupId={groupId}
          onClose={() => setCreating(false)}
          onCreated={(x) => {
            setList((l) => [x, ...l.filter((y) => y.id !== x.id)]);
            setOpen(x.id);
            setCreating(false);
          }}
        />
      )}
      {detail && <TournamentDetail id={detail} onClose={() => setDetail(null)} />}
    </div>
  );
}

function CreateWizard({ groupId, onClose, onCreated }: { groupId: string; onClose: () => void; onCreated: (t: GroupTournament) => void }) {
  const { t } = useTranslation();
  const [step, setStep] = useState(1);
  const [game, setGame] = useState('cs2');
  const [format, setFormat] = useState('single_elimination');
  const [maxParticipants, setMax] = useState(8);
  const [teamSize, setSize] = useState(5);
  const [start, setStart] = useState(() => toInputValue(defaultStart(Date.now())));
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    const local = new Date(start);
    if (Number.isNaN(local.getTime())) return;
    setBusy(true);
    try {
      const created = await tournamentsApi.groupCreate({ groupId, game, format, maxParticipants, teamSize, startsAt: startsAtUtc(local) });
      showToast({ variant: 'success', title: t('groupTournaments.created', T.created) });
      onCreated(created);
    } catch (e) {
      showToast({ variant: 'danger', title: errorText(e) });
    } finally {
      setBusy(false);
    }
  };
  const choice = (value: string | number, current: string | number, set: () => void, label: string, hint?: string) => (
    <button key={String(value)} type="button" className={`qzn-gt-choice${value === current ? ' on' : ''}`} aria-pressed={value === current} onClick={set}>
      <strong>{label}</strong>
      {hint && <small>{hint}</small>}
    </button>
  );
  return (
    <Dialog open onClose={() => !busy && onClose()} title={t('groupTournaments.step', T.step.replace('{{n}}', String(step)), { n: step })}>
      {step === 1 && (
        <div className="qzn-gt-form">
          <h5>{t('groupTournaments.game', T.game)}</h5>
          <div className="qzn-gt-choices">{GROUP_GAMES.map((id) => choice(id, game, () => setGame(id), groupGameLabel(id)))}</div>
          <h5>{t('groupTournaments.format', T.format)}</h5>
          <div className="qzn-gt-choices">{GROUP_FORMATS.map((id) => choice(id, format, () => setFormat(id), groupFormatLabel(id), groupFormatHint(id)))}</div>
          <h5>{t('groupTournaments.maxTeams', T.maxTeams)}</h5>
          <div className="qzn-gt-choices">{MAX_TEAMS.map((n) => choice(n, maxParticipants, () => setMax(n), String(n)))}</div>
        </div>
      )}
      {step === 2 && (
        <div className="qzn-gt-form">
          <h5>{t('groupTournaments.teamSize', T.teamSize)}</h5>
          <div className="qzn-gt-choices">{TEAM_SIZES.map((n) => choice(n, teamSize, () => setSize(n), `${n}v${n}`))}</div>
          <label>
            {t('groupTournaments.start', T.start)}
            <input type="datetime-local" value={start} onChange={(e) => setStart(e.target.value)} data-testid="gt-start" />
          </label>
          <p className="qzn-gt-muted">{t('groupTournaments.checkinNote', T.checkinNote)}</p>
        </div>
      )}
      {step === 3 && (
        <dl className="qzn-gt-summary" aria-label={t('groupTournaments.summary', T.summary)}>
          <dt>{t('groupTournaments.game', T.game)}</dt><dd>{groupGameLabel(game)}</dd>
          <dt>{t('groupTournaments.format', T.format)}</dt><dd>{groupFormatLabel(format)}</dd>
          <dt>{t('groupTournaments.maxTeams', T.maxTeams)}</dt><dd>{maxParticipants}</dd>
          <dt>{t('groupTournaments.teamSize', T.teamSize)}</dt><dd>{`${teamSize}v${teamSize}`}</dd>
          <dt>{t('groupTournaments.start', T.start)}</dt><dd>{formatDateTime(start, { day: 'numeric', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit' })}</dd>
        </dl>
      )}
      <footer className="qzn-gt-actions">
        {step > 1 && <Button variant="ghost" disabled={busy} onClick={() => setStep(step - 1)}>{t('groupTournaments.back', T.back)}</Button>}
        {step < 3 ? (
          <Button onClick={() => setStep(step + 1)}>{t('groupTournaments.next', T.next)}</Button>
        ) : (
          <Button loading={busy} onClick={() => void submit()}>{t('groupTournaments.confirm', T.confirm)}</Button>
        )}
      </footer>
    </Dialog>
  );
}

function useParticipants(tournamentId: string) {
  const [participants, setParticipants] = useState<Participant[]>([]);
  const reload = useCallback(async () => {
    try {
      setParticipants(await tournamentsApi.participants(tournamentId));
    } catch {
      setParticipants([]);
    }
  }, [tournamentId]);
  useEffect(() => void reload(), [reload]);
  return [participants, reload] as const;
}

async function act(run: () => Promise<unknown>, after: () => Promise<void>) {
  try {
    await run();
  } catch (e) {
    showToast({ variant: 'danger', title: errorText(e) });
  }
  await after();
}

function RegistrationPanel({ tournament }: { tournament: GroupTournament }) {
  const { t } = useTranslation();
  const me = Number(useAuthStore((st) => st.user?.id ?? 0));
  const [participants, reload] = useParticipants(tournament.id);
  const [parties, setParties] = useState<ReturnType<typeof eligibleParties>>([]);
  useEffect(() => {
    void groupPageApi.parties(tournament.groupId).then((rows) => {
      const lite = partiesFromRows(rows).map((p) => ({ id: String(p.id), hostId: Number(p.hostUserId), gameSlug: p.gameSlug ?? '', memberCount: p.currentCount, title: p.title }));
      setParties(eligibleParties(lite, tournament, me));
    });
  }, [tournament, me]);
  if (tournament.state !== 'registration') return <p className="qzn-gt-muted">{t('groupTournaments.closed', { state: tournament.state, defaultValue: T.closed })}</p>;
  return (
    <div className="qzn-gt-panel" data-testid="gt-registration">
      <p>{t('groupTournaments.registered', { n: participants.length, max: tournament.maxParticipants, defaultValue: T.registered })}</p>
      {parties.length === 0 ? (
        <p className="qzn-gt-muted">{t('groupTournaments.noParty', { game: groupGameLabel(tournament.game), size: tournament.teamSize, defaultValue: T.noParty })}</p>
      ) : (
        <ul>
          {parties.map((p) => {
            const inIt = participants.some((x) => x.partyId === p.id);
            return (
              <li key={p.id}>
                <UserText>{p.title}</UserText>{' '}
                <Button
                  size="sm"
                  variant={inIt ? 'ghost' : 'primary'}
                  onClick={() => void act(() => (inIt ? tournamentsApi.unregisterParty(tournament.id, p.id) : tournamentsApi.registerParty(tournament.id, p.id)), reload)}
                >
                  {inIt ? t('groupTournaments.unregister', T.unregister) : t('groupTournaments.register', T.register)}
                </Button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

function CheckinPanel({ tournament }: { tournament: GroupTournament }) {
  const { t } = useTranslation();
  const me = useAuthStore((st) => st.user?.id ?? '');
  const [participants, reload] = useParticipants(tournament.id);
  const [hosted, setHosted] = useState<Set<string>>(new Set());
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    const id = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(id);
  }, []);
  useEffect(() => {
    void groupPageApi.parties(tournament.groupId).then((rows) => setHosted(new Set(partiesFromRows(rows).filter((p) => p.hostUserId === me).map((p) => String(p.id)))));
  }, [tournament.groupId, me]);
  if (tournament.state !== 'check_in' && tournament.state !== 'registration') {
    return <p className="qzn-gt-muted">{t('groupTournaments.checkinClosed', { state: tournament.state, defaultValue: T.checkinClosed })}</p>;
  }
  const start = parseUtc(tournament.startsAt)?.getTime() ?? now;
  const checked = participants.filter((p) => p.checkedIn).length;
  return (
    <div className="qzn-gt-panel" data-testid="gt-checkin">
      <p className="qzn-gt-countdown">{countdown(start - now)}</p>
      <p>{t('groupTournaments.checkinCount', { checked, registered: participants.length, defaultValue: T.checkinCount })}</p>
      <ul>
        {participants.map((p) => (
          <li key={p.partyId}>
            {p.partyTitle} <em>{p.checkedIn ? t('groupTournaments.present', T.present) : t('groupTournaments.waiting', T.waiting)}</em>
            {!p.checkedIn && tournament.state === 'check_in' && hosted.has(p.partyId) && (
              <Button size="sm" onClick={() => void act(() => tournamentsApi.checkinParty(tournament.id, p.partyId), reload)}>
                {t('groupTournaments.present', T.present)}
              </Button>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

const matchTone = (state: string) => (state === 'running' || state === 'ready' ? 'live' : state === 'finished' ? 'done' : state === 'walkover' ? 'warn' : '');

function TournamentDetail({ id, onClose }: { id: string; onClose: () => void }) {
  const { t } = useTranslation();
  const [tour, setTour] = useState<GroupTournament | null>(null);
  const [matches, setMatches] = useState<GroupMatch[]>([]);
  const [participants, setParticipants] = useState<Participant[]>([]);
  useEffect(() => {
    void Promise.all([tournamentsApi.groupGet(id), tournamentsApi.matches(id), tournamentsApi.participants(id)])
      .then(([a, b, c]) => {
        setTour(a);
        setMatches(b);
        setParticipants(c);
      })
      .catch((e: unknown) => showToast({ variant: 'danger', title: errorText(e) }));
  }, [id]);
  // Failures of the poll keep the last state on screen.
  const poll = useCallback(async () => {
    try {
      const [b, a] = await Promise.all([tournamentsApi.matches(id), tournamentsApi.groupGet(id)]);
      setMatches(b);
      setTour(a);
    } catch {
      /* the next round tries again */
    }
  }, [id]);
  usePolling(poll, DETAIL_POLL_MS, true);
  const title = (party: string | null) => (party ? participants.find((p) => p.partyId === party)?.partyTitle || `#${party}` : '—');
  const podium = [1, 2, 3].map((rank) => participants.find((p) => p.finalRank === rank));
  const medal = [T.gold, T.silver, T.bronze];
  const medalKey = ['gold', 'silver', 'bronze'];
  return (
    <Dialog open onClose={onClose} size="xl" title={tour ? t('groupTournaments.header', { id: tour.id, game: groupGameLabel(tour.game), defaultValue: T.header }) : ''}>
      {tour && (
        <div className="qzn-gt-detail" data-testid="gt-detail">
          <p>{`${tour.format.replace(/_/g, ' ')} · ${tour.maxParticipants} · ${groupStateLabel(tour.state)}`}</p>
          {tour.championPartyId && <p className="qzn-gt-champion">{t('groupTournaments.champion', T.champion)}🏆 {title(tour.championPartyId)}</p>}
          {tour.state === 'finished' && (
            <ol className="qzn-gt-podium">
              {podium.map((p, i) => p && (
                <li key={p.partyId}>
                  <strong>{t(`groupTournaments.${medalKey[i]}`, medal[i])}</strong> {p.partyTitle} <small>{p.seed !== null ? `#${p.seed}` : ''} {p.avgEloAtSeed ?? ''}</small>
                </li>
              ))}
            </ol>
          )}
          {tour.format === 'round_robin' ? (
            <table className="qzn-gt-table" aria-label={t('groupTournaments.standings', T.standings)}>
              <thead>
                <tr>
                  <th>#</th>
                  {(['team', 'played', 'wins', 'losses', 'points'] as const).map((k) => <th key={k}>{t(`groupTournaments.table.${k}`, T.table[k])}</th>)}
                </tr>
              </thead>
              <tbody>
                {roundRobinStandings(matches, participants).map((r, i) => (
                  <tr key={r.partyId}><td>{i + 1}</td><td><UserText>{r.title}</UserText></td><td>{r.played}</td><td>{r.wins}</td><td>{r.losses}</td><td>{r.points}</td></tr>
                ))}
              </tbody>
            </table>
          ) : matches.length === 0 ? (
            <p className="qzn-gt-muted">{t('groupTournaments.emptyBracket', T.emptyBracket)}</p>
          ) : (
            <div className="qzn-gt-bracket">
              {groupMatches(matches).map((g) => (
                <section key={g.key}>
                  <h5>{groupTitle(g)}</h5>
                  {g.matches.map((m) => (
                    <div key={m.id} className={`qzn-gt-match ${matchTone(m.state)}`} data-testid={`gt-match-${m.id}`}>
                      <small>{`#${m.id} · ${m.state}`}</small>
                      {[m.slot1PartyId, m.slot2PartyId].map((party, k) => (
                        <div key={k} className={party && party === m.winnerPartyId ? 'won' : ''}>{title(party)}{party && party === m.winnerPartyId ? ' ✓' : ''}</div>
                      ))}
                      {m.state === 'running' && m.mmMatchId && <small>{t('groupTournaments.inPlay', { id: m.mmMatchId, defaultValue: T.inPlay })}</small>}
                    </div>
                  ))}
                </section>
              ))}
            </div>
          )}
          <h5>{t('groupTournaments.participants', T.participants)}</h5>
          <ul className="qzn-gt-list">
            {participants.map((p) => (
              <li key={p.partyId}>
                {p.partyTitle} · {p.seed !== null ? t('groupTournaments.seed', { n: p.seed, defaultValue: T.seed }) : t('groupTournaments.unseeded', T.unseeded)}
                {p.avgEloAtSeed !== null ? ` · ${p.avgEloAtSeed}` : ''}
              </li>
            ))}
          </ul>
        </div>
      )}
    </Dialog>
  );
}
