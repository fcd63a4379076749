// "Matchmaking · Queue & ELO": a practice queue played on this device, from
// the generated queue through the match lobby (veto, scripted server,
// integrity scan) to the result and its rating update.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Crown, Download, RotateCcw, ShieldCheck, Swords } from 'lucide-react';
import { Button, Dialog } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { showToast } from '../../shell/toasts';
import { GAMES, MAP_POOLS, MODES, REGIONS, VETO_GAMES, bandOf, gameOf, modeOf, regionOf } from './data';
import { useIntegrityStore } from './integrity';
import { kd, mmss, ratingWindow, type MatchResult, type Player, type StatRow } from './logic';
import { useMatchmakingStore } from './store';
import { PracticeNotice, useAgo, useNow } from './parts';
import { fr } from './texts';
import './matchmaking.css';

const T = fr.matchmaking;
const MAX_SCOPE_ROWS = 12;
const MAX_HISTORY_ROWS = 15;
const ACCEPT_SECONDS = 15;

function useSelfName() {
  const user = useAuthStore((s) => s.user);
  return { id: user?.id ?? 'self', name: (user?.nickname || user?.displayName || '').trim() || T.you };
}

function BandTag({ rating }: { rating: number }) {
  const band = bandOf(rating);
  return <span className="qzn-mm-band" style={{ color: band.colour, borderColor: band.colour }} data-band={band.id}>{band.label}</span>;
}

function TeamList({ title, players, self }: { title: string; players: Player[]; self?: Player }) {
  const { t } = useTranslation();
  return (
    <div className="qzn-mm-team">
      <h4>{title}</h4>
      <ul>
        {self && <li className="qzn-mm-self"><span>{self.username} ({t('matchmaking.you', T.you)})</span><span>{self.rating}</span><BandTag rating={self.rating} /></li>}
        {players.map((p, i) => <li key={`${p.username}-${i}`}><span>{p.username}</span><span>{p.rating}</span><BandTag rating={p.rating} /></li>)}
      </ul>
    </div>
  );
}

// ---------------------------------------------------------------- queue

function Picker() {
  const { t } = useTranslation();
  const { prefs, selfTicket, ratings, actions } = useMatchmakingStore();
  const me = useSelfName();
  const queued = !!selfTicket;
  const rating = ratings[prefs.game];
  return (
    <section className="qzn-mm-panel" data-testid="mm-picker">
      <div className="qzn-mm-field">
        <span>{t('matchmaking.game', T.game)}</span>
        <div className="qzn-mm-choices">
          {GAMES.map((g) => (
            <button key={g.id} type="button" className="qzn-mm-choice" aria-pressed={prefs.game === g.id} disabled={queued} data-game={g.id} onClick={() => actions.setPref('game', g.id)} style={{ ['--mm-colour' as string]: g.colour }}>
              <span aria-hidden>{g.emoji}</span> {g.label}
            </button>
          ))}
        </div>
      </div>
      <div className="qzn-mm-row">
        <div className="qzn-mm-field">
          <span>{t('matchmaking.mode', T.mode)}</span>
          <div className="qzn-mm-choices">
            {MODES.map((m) => <button key={m.id} type="button" className="qzn-mm-choice" aria-pressed={prefs.mode === m.id} disabled={queued} data-mode={m.id} onClick={() => actions.setPref('mode', m.id)}>{m.label}</button>)}
          </div>
        </div>
        <div className="qzn-mm-field">
          <span>{t('matchmaking.region', T.region)}</span>
          <div className="qzn-mm-choices">
            {REGIONS.map((r) => (
              <button key={r.id} type="button" className="qzn-mm-choice" aria-pressed={prefs.region === r.id} disabled={queued} data-region={r.id} onClick={() => actions.setPref('region', r.id)}>
                {r.label} <small>{t('matchmaking.ping', T.ping, { ms: r.pingMs })}</small>
              </button>
            ))}
          </div>
        </div>
      </div>
      <div className="qzn-mm-row qzn-mm-between">
        <div className="qzn-mm-rating" data-testid="mm-rating" data-rating={Math.round(rating.rating)}>
          <span>{t('matchmaking.rating', T.rating)}</span>
          <strong>{Math.round(rating.rating)}</strong>
          <BandTag rating={rating.rating} />
          <small>{t('matchmaking.deviation', T.deviation, { rd: Math.round(rating.rd) })}</small>
          <Button size="sm" variant="ghost" leftIcon={<RotateCcw size={13} />} disabled={queued} onClick={() => {
            actions.resetRating(prefs.game);
            showToast({ title: t('matchmaking.resetDone', T.resetDone), description: gameOf(prefs.game).label, variant: 'success' });
          }}>{t('matchmaking.reset', T.reset)}</Button>
        </div>
        {!queued && <Button leftIcon={<Swords size={15} />} onClick={() => actions.joinQueue(me.id, me.name, prefs.game, prefs.mode, prefs.region)} data-testid="mm-join">{t('matchmaking.join', T.join)}</Button>}
      </div>
    </section>
  );
}

function QueuePanel() {
  const { t } = useTranslation();
  const { selfTicket, tickets, actions } = useMatchmakingStore();
  const now = useNow(1000, !!selfTicket);
  if (!selfTicket) return null;
  const waited = now - selfTicket.joinedAt;
  const inScope = tickets.filter((x) => x.game === selfTicket.game && x.mode === selfTicket.mode && x.region === selfTicket.region).length;
  return (
    <section className="qzn-mm-panel qzn-mm-queue" data-testid="mm-queue" aria-live="polite">
      <strong className="qzn-mm-searching">{t('matchmaking.searching', T.searching)}</strong>
      <span className="qzn-mm-clock" data-testid="mm-waited">{mmss(waited)}</span>
      <span data-testid="mm-bracket">{t('matchmaking.bracket', T.bracket, { bracket: ratingWindow(waited) })}</span>
      <span>{t('matchmaking.waiting', T.waiting, { count: inScope })}</span>
      <Button variant="secondary" onClick={actions.leaveQueue} data-testid="mm-leave">{t('matchmaking.leave', T.leave)}</Button>
    </section>
  );
}

function ScopeList() {
  const { t } = useTranslation();
  const { prefs, tickets, selfTicket, actions } = useMatchmakingStore();
  const now = useNow(1000);
  const rows = tickets.filter((x) => x.game === prefs.game && x.mode === prefs.mode && x.region === prefs.region).slice(0, MAX_SCOPE_ROWS);
  return (
    <section className="qzn-mm-panel" data-testid="mm-scope">
      <div className="qzn-mm-row qzn-mm-between">
        <h3>{t('matchmaking.scopeList', T.scopeList)}</h3>
        <Button size="sm" variant="ghost" disabled={!!selfTicket} onClick={actions.refreshMockTickets} data-testid="mm-refresh">{t('matchmaking.refresh', T.refresh)}</Button>
      </div>
      {rows.length === 0 ? (
        <p className="qzn-mm-muted">{t('matchmaking.nobody', T.nobody)}</p>
      ) : (
        <ul className="qzn-mm-tickets">
          {rows.map((x) => (
            <li key={x.id} data-testid="mm-ticket">
              <span>{x.username}</span>
              <span className="qzn-mm-muted">{mmss(now - x.joinedAt)}</span>
              <span>{x.rating}</span>
              <BandTag rating={x.rating} />
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function MatchFound() {
  const { t } = useTranslation();
  const { pending, lobby, selfTicket, actions } = useMatchmakingStore();
  const open = !!pending && !lobby;
  const now = useNow(250, open);
  const left = pending ? Math.max(0, ACCEPT_SECONDS - Math.floor((now - pending.foundAt) / 1000)) : ACCEPT_SECONDS;
  useEffect(() => {
    if (open && left <= 0) actions.acceptMatch();
  }, [open, left, actions]);
  if (!pending || !selfTicket) return null;
  return (
    <Dialog open={open} onClose={actions.leaveQueue} title={t('matchmaking.found', T.found)} size="lg"
      footer={<Button leftIcon={<Swords size={15} />} onClick={actions.acceptMatch} data-testid="mm-accept">{t('matchmaking.launch', T.launch)}</Button>}>
      <div data-testid="mm-found">
        <p className="qzn-mm-countdown" data-testid="mm-countdown">{t('matchmaking.countdown', T.countdown, { s: left })}</p>
        <div className="qzn-mm-teams">
          <TeamList title={t('matchmaking.yourTeam', T.yourTeam)} players={pending.teammates} self={{ username: selfTicket.username, rating: selfTicket.rating }} />
          <TeamList title={t('matchmaking.opponents', T.opponents)} players={pending.opponents} />
        </div>
      </div>
    </Dialog>
  );
}

// ---------------------------------------------------------------- lobby

function VetoPanel() {
  const { t } = useTranslation();
  const lobby = useMatchmakingStore((s) => s.lobby);
  const vetoMap = useMatchmakingStore((s) => s.actions.vetoMap);
  if (!lobby) return null;
  if (!VETO_GAMES.includes(lobby.game)) {
    return <section className="qzn-mm-panel" data-testid="mm-veto"><h3>{t('matchmaking.map', T.map, { map: lobby.selectedMap })}</h3></section>;
  }
  const bannedBy = new Map(lobby.veto.filter((s) => s.map).map((s) => [s.map as string, s.team]));
  const step = lobby.veto[lobby.vetoStep];
  return (
    <section className="qzn-mm-panel" data-testid="mm-veto" data-step={lobby.vetoStep} data-turn={step?.team ?? ''}>
      <h3>{t('matchmaking.veto', T.veto)}</h3>
      <p className="qzn-mm-muted" data-testid="mm-veto-turn">
        {lobby.selectedMap ? t('matchmaking.vetoDone', T.vetoDone, { map: lobby.selectedMap }) : step?.team === 'A' ? t('matchmaking.vetoTurnA', T.vetoTurnA) : t('matchmaking.vetoTurnB', T.vetoTurnB)}
      </p>
      <div className="qzn-mm-maps">
        {MAP_POOLS[lobby.game].map((map) => {
          const by = bannedBy.get(map);
          return (
            <button key={map} type="button" className="qzn-mm-map" data-testid="mm-map" data-map={map} data-banned-by={by ?? ''} data-selected={lobby.selectedMap === map}
              aria-disabled={!!by || !!lobby.selectedMap || step?.team !== 'A'} onClick={() => vetoMap(map)}>
              <span className={by ? 'qzn-mm-struck' : ''}>{map}</span>
              {by && <small className="qzn-mm-by">{by}</small>}
            </button>
          );
        })}
      </div>
    </section>
  );
}

function ServerPanel() {
  const { t } = useTranslation();
  const lobby = useMatchmakingStore((s) => s.lobby);
  if (!lobby) return null;
  const waitingText = lobby.selectedMap ? t('matchmaking.serverInit', T.serverInit) : lobby.veto.length ? t('matchmaking.serverVeto', T.serverVeto) : t('matchmaking.serverWait', T.serverWait);
  return (
    <section className="qzn-mm-panel" data-testid="mm-server" data-phase={lobby.serverPhase}>
      <div className="qzn-mm-row qzn-mm-between">
        <h3>{t('matchmaking.server', T.server)}</h3>
        <span className={`qzn-mm-phase qzn-mm-phase-${lobby.serverPhase}`}>{t(`matchmaking.phases.${lobby.serverPhase}`, T.phases[lobby.serverPhase])}</span>
      </div>
      <pre className="qzn-mm-log" data-testid="mm-server-log">{lobby.serverLogs.length ? lobby.serverLogs.join('\n') : waitingText}</pre>
    </section>
  );
}

function IntegrityPanel() {
  const { t } = useTranslation();
  const phase = useIntegrityStore((s) => s.phase);
  const rescan = useIntegrityStore((s) => s.actions.runIntegrityScan);
  const label = { idle: fr.anticheat.idle, scanning: fr.anticheat.scanning, clean: fr.anticheat.clean, flagged: fr.anticheat.flagged }[phase];
  return (
    <section className="qzn-mm-panel" data-testid="mm-integrity" data-phase={phase}>
      <div className="qzn-mm-row qzn-mm-between">
        <h3><ShieldCheck size={15} /> {t('matchmaking.integrity', T.integrity)}</h3>
        <span className={`qzn-mm-phase qzn-mm-int-${phase}`}>{t(`anticheat.${phase}`, label)}</span>
      </div>
      <div className="qzn-mm-row">
        <Button size="sm" variant="ghost" disabled={phase === 'scanning'} onClick={() => void rescan()}>{t('anticheat.rescan', fr.anticheat.rescan)}</Button>
        <Button size="sm" variant="ghost" onClick={() => useNavigationStore.getState().actions.setMainView('anticheat')} data-testid="mm-open-integrity">{t('matchmaking.openIntegrity', T.openIntegrity)}</Button>
      </div>
    </section>
  );
}

function LobbyView() {
  const { t } = useTranslation();
  const lobby = useMatchmakingStore((s) => s.lobby);
  const actions = useMatchmakingStore((s) => s.actions);
  const integrity = useIntegrityStore((s) => s.phase);
  const runScan = useIntegrityStore((s) => s.actions.runIntegrityScan);
  const me = useSelfName();
  const ownRating = useMatchmakingStore((s) => (s.lobby ? Math.round(s.ratings[s.lobby.game].rating) : 0));
  const scannedFor = useRef<string | null>(null);
  const ticketId = lobby?.ticketId ?? null;
  const mapReady = !!lobby?.selectedMap && lobby.serverPhase === 'pending';
  useEffect(() => {
    if (mapReady) actions.provisionServer();
  }, [mapReady, actions]);
  useEffect(() => {
    if (!ticketId || scannedFor.current === ticketId) return;
    scannedFor.current = ticketId;
    if (useIntegrityStore.getState().phase === 'idle') void runScan();
  }, [ticketId, runScan]);
  if (!lobby) return null;
  const region = regionOf(lobby.region);
  const canLaunch = lobby.serverPhase === 'ready' && !!lobby.selectedMap && integrity === 'clean';
  return (
    <div className="qzn-mm-lobby" data-testid="mm-lobby" data-game={lobby.game}>
      <section className="qzn-mm-panel">
        <div className="qzn-mm-row qzn-mm-between">
          <div>
            <h3>{t('matchmaking.lobby', T.lobby)}</h3>
            <p className="qzn-mm-muted">{gameOf(lobby.game).emoji} {gameOf(lobby.game).label} · {modeOf(lobby.mode).label} · {region.label} · {t('matchmaking.ping', T.ping, { ms: region.pingMs })}</p>
          </div>
          <Button variant="danger" size="sm" onClick={actions.abandonLobby} data-testid="mm-abandon">{t('matchmaking.abandon', T.abandon)}</Button>
        </div>
        <div className="qzn-mm-teams">
          <TeamList title={t('matchmaking.yourTeam', T.yourTeam)} players={lobby.teammates} self={{ username: me.name, rating: ownRating }} />
          <TeamList title={t('matchmaking.opponents', T.opponents)} players={lobby.opponents} />
        </div>
      </section>
      <div className="qzn-mm-grid">
        <VetoPanel />
        <ServerPanel />
      </div>
      <IntegrityPanel />
      <div className="qzn-mm-row qzn-mm-launch">
        <Button leftIcon={<Swords size={15} />} disabled={!canLaunch} onClick={() => actions.resolveLobby(me.name)} data-testid="mm-launch">{t('matchmaking.launch', T.launch)}</Button>
        {!canLaunch && <span className="qzn-mm-muted">{t('matchmaking.launchBlocked', T.launchBlocked)}</span>}
      </div>
    </div>
  );
}

// ---------------------------------------------------------------- result

const outcomeKey = (m: MatchResult) => (m.selfWonDraw === 1 ? 'win' : m.selfWonDraw === 0.5 ? 'draw' : 'loss');

function ResultPanel({ result, onOpen }: { result: MatchResult; onOpen: () => void }) {
  const { t } = useTranslation();
  const dismiss = useMatchmakingStore((s) => s.actions.dismissResult);
  const key = outcomeKey(result);
  const delta = result.ratingAfter - result.ratingBefore;
  return (
    <section className={`qzn-mm-panel qzn-mm-result qzn-mm-${key}`} data-testid="mm-result" data-outcome={key}>
      <h3>{t(`matchmaking.${key}`, T[key])}</h3>
      <p className="qzn-mm-score">{result.scoreLeft} – {result.scoreRight}</p>
      <p className="qzn-mm-muted">{t('matchmaking.duration', T.duration, { d: mmss(result.durationMs) })}{result.map ? ` · ${result.map}` : ''}</p>
      <div className="qzn-mm-row">
        <span data-testid="mm-rating-before">{t('matchmaking.ratingBefore', T.ratingBefore)} <strong>{result.ratingBefore}</strong></span>
        <span data-testid="mm-rating-after">{t('matchmaking.ratingAfter', T.ratingAfter)} <strong>{result.ratingAfter}</strong> <small className={delta >= 0 ? 'qzn-mm-up' : 'qzn-mm-down'}>{delta >= 0 ? `+${delta}` : delta}</small></span>
      </div>
      <div className="qzn-mm-row">
        <Button onClick={dismiss} data-testid="mm-continue">{t('matchmaking.continue', T.continue)}</Button>
        <Button variant="ghost" onClick={onOpen}>{t('matchmaking.details', T.details)}</Button>
      </div>
    </section>
  );
}

function History({ onOpen }: { onOpen: (m: MatchResult) => void }) {
  const { t } = useTranslation();
  const history = useMatchmakingStore((s) => s.history);
  const now = useNow(30_000);
  const agoText = useAgo();
  return (
    <section className="qzn-mm-panel" data-testid="mm-history">
      <h3>{t('matchmaking.history', T.history)}</h3>
      {history.length === 0 ? (
        <p className="qzn-mm-muted">{t('matchmaking.noHistory', T.noHistory)}</p>
      ) : (
        <ul className="qzn-mm-history">
          {history.slice(0, MAX_HISTORY_ROWS).map((m) => (
            <li key={m.id}>
              <button type="button" onClick={() => onOpen(m)} data-testid="mm-history-row" data-match-id={m.id} data-outcome={outcomeKey(m)}>
                <span aria-hidden>{gameOf(m.game).emoji}</span>
                <strong className={`qzn-mm-${outcomeKey(m)}`}>{m.scoreLeft} – {m.scoreRight}</strong>
                <span>{m.map ?? '—'}</span>
                <span className="qzn-mm-muted">{agoText(m.endedAt, now)}</span>
                <span className="qzn-mm-muted">{gameOf(m.game).label} · {modeOf(m.mode).label}</span>
                <span>{t('matchmaking.mvp', T.mvp, { name: m.stats.mvpName })}</span>
                <span className="qzn-mm-muted">{m.ratingBefore} → {m.ratingAfter}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

// ---------------------------------------------------------------- details

type SortKey = 'score' | 'kills' | 'deaths' | 'assists' | 'kd';
const SORTS: { key: SortKey; label: string }[] = [
  { key: 'score', label: 'Score' }, { key: 'kills', label: 'K' }, { key: 'deaths', label: 'D' }, { key: 'assists', label: 'A' }, { key: 'kd', label: 'K/D' },
];
const sortValue = (r: StatRow, key: SortKey) => (key === 'kd' ? r.kills / Math.max(r.deaths, 1) : r[key]);

/** The French column names of the per-game extra stats, by dictionary key (the others are game terms kept as they are). */
const EXTRA_COLS: Record<string, string> = { Buts: 'goals', 'Arrêts': 'saves', Tirs: 'shots', Or: 'gold', Place: 'place' };

function StatTable({ rows, mvp, extras, sort, onSort }: { rows: StatRow[]; mvp: string; extras: string[]; sort: SortKey; onSort: (k: SortKey) => void }) {
  const { t } = useTranslation();
  const sorted = [...rows].sort((a, b) => sortValue(b, sort) - sortValue(a, sort));
  return (
    <table className="qzn-mm-table">
      <thead>
        <tr>
          <th>{t('matchmaking.player', T.player)}</th>
          <th>{t('matchmaking.band', T.band)}</th>
          {SORTS.map((s) => (
            <th key={s.key} aria-sort={sort === s.key ? 'descending' : 'none'}>
              <button type="button" onClick={() => onSort(s.key)} title={t('matchmaking.sortBy', T.sortBy, { col: s.label })}>{s.label}</button>
            </th>
          ))}
          {extras.map((x) => <th key={x}>{x in EXTRA_COLS ? t(`matchmaking.extraCols.${EXTRA_COLS[x]}`, x) : x}</th>)}
        </tr>
      </thead>
      <tbody>
        {sorted.map((r, i) => (
          <tr key={`${r.username}-${i}`} className={r.isSelf ? 'qzn-mm-self' : ''}>
            <td>{r.username === mvp && <Crown size={12} aria-label={t('matchmaking.mvpBadge', 'MVP')} />} {r.username}</td>
            <td><BandTag rating={r.rating} /></td>
            <td>{r.score}</td>
            <td>{r.kills}</td>
            <td>{r.deaths}</td>
            <td>{r.assists}</td>
            <td>{kd(r.kills, r.deaths)}</td>
            {extras.map((x) => <td key={x}>{r.extras?.[x] ?? '—'}</td>)}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function RoundChart({ rounds }: { rounds: [number, number][] }) {
  const w = 320;
  const h = 80;
  const max = Math.max(1, ...rounds.map(([l, r]) => Math.abs(l - r)));
  const x = (i: number) => (rounds.length <= 1 ? 0 : (i / (rounds.length - 1)) * w);
  const y = (d: number) => h / 2 - (d / max) * (h / 2 - 4);
  const path = rounds.map(([l, r], i) => `${i ? 'L' : 'M'}${x(i).toFixed(1)},${y(l - r).toFixed(1)}`).join(' ');
  return (
    <svg className="qzn-mm-chart" viewBox={`0 0 ${w} ${h}`} role="img" aria-label={rounds.map(([l, r]) => `${l}-${r}`).join(', ')}>
      <line x1={0} x2={w} y1={h / 2} y2={h / 2} className="qzn-mm-axis" />
      <path d={path} className="qzn-mm-line" />
    </svg>
  );
}

function MatchDetails({ match, onClose }: { match: MatchResult | null; onClose: () => void }) {
  const { t } = useTranslation();
  const [sort, setSort] = useState<SortKey>('score');
  const extras = useMemo(() => {
    if (!match) return [];
    const keys = new Set<string>();
    for (const r of [...match.stats.teamA, ...match.stats.teamB]) for (const k of Object.keys(r.extras ?? {})) keys.add(k);
    return [...keys];
  }, [match]);
  if (!match) return null;
  const download = () => showToast({ title: t('matchmaking.downloadToast', T.downloadToast), description: t('matchmaking.downloadDesc', T.downloadDesc, { size: match.demo.sizeMb, url: match.demo.url }) });
  return (
    <Dialog open onClose={onClose} size="xl" title={`${t('matchmaking.details', T.details)} · ${gameOf(match.game).label}`}
      footer={<><Button variant="secondary" leftIcon={<Download size={14} />} onClick={download} data-testid="mm-download">{t('matchmaking.download', T.download)}</Button><Button onClick={onClose}>{t('matchmaking.close', T.close)}</Button></>}>
      <div className="qzn-mm-details" data-testid="mm-details">
        <p className="qzn-mm-muted">
          {match.map ?? '—'} · {match.scoreLeft} – {match.scoreRight} · {t('matchmaking.demo', T.demo, { size: match.demo.sizeMb, ext: match.demo.ext })}
        </p>
        <h4>{t('matchmaking.yourTeam', T.yourTeam)}</h4>
        <StatTable rows={match.stats.teamA} mvp={match.stats.mvpName} extras={extras} sort={sort} onSort={setSort} />
        <h4>{t('matchmaking.opponents', T.opponents)}</h4>
        <StatTable rows={match.stats.teamB} mvp={match.stats.mvpName} extras={extras} sort={sort} onSort={setSort} />
        {match.stats.roundScores.length > 0 && (
          <>
            <h4>{t('matchmaking.rounds', T.rounds)}</h4>
            <RoundChart rounds={match.stats.roundScores} />
          </>
        )}
      </div>
    </Dialog>
  );
}

// ---------------------------------------------------------------- screen

export function Matchmaking() {
  const { t } = useTranslation();
  const { selfTicket, pending, lobby, lastResult, tickets, actions } = useMatchmakingStore();
  const [open, setOpen] = useState<MatchResult | null>(null);
  const ticking = !!selfTicket && !pending && !lobby;
  // The generated queue is there from the first look.
  useEffect(() => {
    if (!tickets.length && !useMatchmakingStore.getState().selfTicket) actions.refreshMockTickets();
  }, [tickets.length, actions]);
  useEffect(() => {
    if (!ticking) return;
    const id = setInterval(() => actions.tickMatchmaker(), 1000);
    return () => clearInterval(id);
  }, [ticking, actions]);
  return (
    <div className="qzn-mm" data-testid="matchmaking-screen" data-state={lobby ? 'lobby' : pending ? 'found' : selfTicket ? 'queued' : lastResult ? 'result' : 'idle'}>
      <header className="qzn-mm-head">
        <h2>{t('matchmaking.title', T.title)}</h2>
        <p>{t('matchmaking.subtitle', T.subtitle)}</p>
      </header>
      <PracticeNotice />
      {lobby ? (
        <LobbyView />
      ) : (
        <>
          {lastResult && <ResultPanel result={lastResult} onOpen={() => setOpen(lastResult)} />}
          <Picker />
          <QueuePanel />
          <ScopeList />
        </>
      )}
      <History onOpen={setOpen} />
      <MatchFound />
      <MatchDetails key={open?.id ?? 'none'} match={open} onClose={() => setOpen(null)} />
    </div>
  );
}
