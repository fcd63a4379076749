// The club manager: a header with the club's name (renamed in place) and
// squad rating, and six tabs. Each action's failure shows in one line at the
// top that the user dismisses; the last good data stays on screen.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../shell/kit';
import { kopaApi, type KopaClub, type KopaMyClub, type KopaPlayer } from '../api';
import { gameById } from '../catalogue';
import { failureText, initialOf, useViewClose } from '../rooms/lifecycle';
import { CalendarTab } from './CalendarTab';
import { MarketTab } from './MarketTab';
import { StadiumTab } from './StadiumTab';
import { PositionBadge, type TabProps } from './parts';
import { MatchReplay } from './MatchReplay';
import { FORMATIONS, KOPA_GAME, MAX_NAME, centsOfField, clampPercent, digitsOnly, euros, longEnough, wholeEuros } from './format';
import '../rooms/rooms.css';
import './kopa.css';

export type ManagerTab = 'dashboard' | 'squad' | 'tactics' | 'market' | 'calendar' | 'stadium';
const TABS: readonly ManagerTab[] = ['dashboard', 'squad', 'tactics', 'market', 'calendar', 'stadium'];

const wageTotal = (players: readonly KopaPlayer[]) => players.reduce((n, p) => n + p.wageCents, 0);

export function ClubManager({ leagueId, onClose }: { leagueId: number; onClose: () => void }) {
  const { t } = useTranslation();
  const game = gameById(KOPA_GAME);
  const [data, setData] = useState<KopaMyClub | null>(null);
  const [loadFailed, setLoadFailed] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [tab, setTab] = useState<ManagerTab>('dashboard');
  const [replay, setReplay] = useState<number | null>(null);
  const view = useViewClose(() => false, async () => undefined);

  // Bumped by each change the tabs apply on screen: a club read begun before
  // it would bring the old value back, so its answer is dropped.
  const edits = useRef(0);
  const reload = async () => {
    const asked = edits.current;
    try {
      const d = await kopaApi.myClub(leagueId);
      if (!view.isOpen() || asked !== edits.current) return;
      setData(d);
      setLoadFailed(null);
    } catch (e) {
      if (!view.isOpen()) return;
      const text = failureText(e, t('kopa.manager.loadFailed'));
      setLoadFailed(text);
      setError(text);
    }
  };
  useEffect(() => {
    void reload();
    // Loaded once per league; later loads follow the actions and the tabs.
  }, [leagueId]);

  const showError = (text: string) => {
    if (view.isOpen()) setError(text);
  };
  const takeClub = (club: KopaClub) => {
    edits.current += 1;
    setData((d) => (d ? { ...d, club } : d));
  };
  const props = data ? { leagueId, data, reload, onError: showError, isOpen: view.isOpen } : null;

  let body;
  if (!data || !props) {
    body = <p className="qzn-muted">{loadFailed ?? t('kopa.manager.loading')}</p>;
  } else {
    let panel;
    if (tab === 'dashboard') panel = <Dashboard data={data} />;
    else if (tab === 'squad') panel = <SquadTab {...props} onPlayers={(players) => {
      edits.current += 1;
      setData((d) => (d ? { ...d, players, wageTotalCents: wageTotal(players) } : d));
    }} />;
    else if (tab === 'tactics') panel = <TacticsTab {...props} onClub={takeClub} />;
    else if (tab === 'market') panel = <MarketTab {...props} />;
    else if (tab === 'calendar') panel = replay !== null ? <MatchReplay fixtureId={replay} onBack={() => setReplay(null)} /> : <CalendarTab {...props} onReplay={setReplay} />;
    else panel = <StadiumTab {...props} />;
    body = (
      <>
        <ClubHeader data={data} onRenamed={reload} onError={showError} isOpen={view.isOpen} />
        <div className="qzn-kopa-tabs" role="tablist">
          {TABS.map((k) => (
            <button key={k} type="button" role="tab" aria-selected={tab === k} data-testid={`kopa-tab-${k}`}
              // The other managers act meanwhile (a transfer, a match day): a
              // tab chosen shows the club as it stands now, the last one kept
              // on screen until it comes.
              onClick={() => {
                setTab(k);
                void reload();
              }}>
              {t(`kopa.manager.tabs.${k}`)}
            </button>
          ))}
        </div>
        <div className="qzn-kopa-panel" role="tabpanel">{panel}</div>
      </>
    );
  }

  return (
    <Dialog open onClose={onClose} title={game ? `${game.emoji} ${game.title}` : KOPA_GAME} size="lg" closeOnBackdrop={false}>
      <div className="qzn-kopa" data-testid="kopa-manager" data-league-id={leagueId} data-club-id={data?.club.id}>
        {error && (
          <p className="qzn-room-error qzn-kopa-error" role="alert" data-testid="kopa-error">
            <span>{error}</span>
            <button type="button" className="qzn-kopa-link" data-testid="kopa-error-dismiss" aria-label={t('kopa.manager.dismiss')} onClick={() => setError(null)}>✕</button>
          </p>
        )}
        {body}
      </div>
    </Dialog>
  );
}

function ClubHeader({ data, onRenamed, onError, isOpen }: { data: KopaMyClub; onRenamed: () => Promise<void>; onError: (text: string) => void; isOpen: () => boolean }) {
  const { t } = useTranslation();
  const { club } = data;
  const [editing, setEditing] = useState<string | null>(null);
  // Whether the field is still open: the blur that may follow Enter or
  // Escape, as the field goes, must neither send again nor send a cancelled name.
  const editOpen = useRef(false);
  const startEdit = () => {
    editOpen.current = true;
    setEditing(club.name);
  };
  const cancel = () => {
    editOpen.current = false;
    setEditing(null);
  };
  const save = async () => {
    if (!editOpen.current) return;
    const name = (editing ?? '').trim();
    cancel();
    if (!longEnough(name) || name === club.name) return;
    try {
      await kopaApi.renameClub(club.id, name);
      if (isOpen()) await onRenamed();
    } catch (e) {
      onError(failureText(e, t('kopa.manager.renameFailed')));
    }
  };
  return (
    <header className="qzn-kopa-head">
      {club.avatarUrl ? <img className="qzn-kopa-avatar" src={club.avatarUrl} alt="" /> : <span className="qzn-kopa-avatar" aria-hidden>{initialOf(club.manager || club.name)}</span>}
      <div className="qzn-kopa-head-text">
        {editing !== null ? (
          <input data-testid="kopa-club-title-input" data-own-escape className="qzn-kopa-title-input" value={editing} maxLength={MAX_NAME} autoFocus
            onChange={(e) => setEditing(e.target.value)}
            onBlur={() => void save()}
            onKeyDown={(e) => {
              if (e.key === 'Enter') void save();
              else if (e.key === 'Escape') cancel();
            }} />
        ) : (
          <button type="button" className="qzn-kopa-title" data-testid="kopa-club-title" title={t('kopa.manager.renameHint')} onClick={startEdit}>
            {club.name}
          </button>
        )}
        <small className="qzn-muted">{t('kopa.manager.managerLine', { name: club.manager })}</small>
      </div>
      <div className="qzn-kopa-rating">
        <small className="qzn-muted">{t('kopa.manager.squadRating')}</small>
        <strong data-testid="kopa-squad-rating">{data.squadRating}</strong>
      </div>
    </header>
  );
}

function Gauge({ label, value }: { label: string; value: number }) {
  const v = clampPercent(value);
  return (
    <div className="qzn-kopa-gauge">
      <span>{label}</span>
      <span className="qzn-kopa-bar" role="meter" aria-valuemin={0} aria-valuemax={100} aria-valuenow={v} aria-label={label}><span style={{ width: `${v}%` }} /></span>
      <small>{v}</small>
    </div>
  );
}

function Dashboard({ data }: { data: KopaMyClub }) {
  const { t } = useTranslation();
  const { club, nextFixture: next } = data;
  return (
    <div className="qzn-kopa-cards">
      <div className="qzn-kopa-card"><small>{t('kopa.dashboard.budget')}</small><strong data-testid="kopa-budget">{euros(club.budgetCents)}</strong></div>
      <div className="qzn-kopa-card">
        <small>{t('kopa.dashboard.wageTotal')}</small><strong data-testid="kopa-wage-total">{euros(data.wageTotalCents)}</strong>
        <small className="qzn-muted">{t('kopa.dashboard.perSeason')}</small>
      </div>
      <div className="qzn-kopa-card">
        <small>{t('kopa.dashboard.stadium')}</small>
        <strong>{t('kopa.dashboard.stadiumLine', { level: club.stadiumLevel, price: euros(club.ticketPriceCents) })}</strong>
      </div>
      <div className="qzn-kopa-card">
        <small>{t('kopa.dashboard.squad')}</small>
        <strong>{t('kopa.dashboard.squadLine', { rating: data.squadRating, count: data.players.length })}</strong>
      </div>
      <div className="qzn-kopa-card qzn-kopa-wide">
        <Gauge label={t('kopa.dashboard.fans')} value={club.fanHappiness} />
        <Gauge label={t('kopa.dashboard.board')} value={club.boardConfidence} />
      </div>
      <div className="qzn-kopa-card qzn-kopa-wide" data-testid="kopa-next-fixture">
        <small>{t('kopa.dashboard.next')}</small>
        {next ? (
          <>
            <strong>{`${next.homeName} – ${next.awayName}`}</strong>
            <small>{t('kopa.dashboard.nextLine', { round: next.roundNo, side: t(next.isHome ? 'kopa.dashboard.home' : 'kopa.dashboard.away') })}</small>
          </>
        ) : (
          <span className="qzn-muted">{t('kopa.dashboard.noNext')}</span>
        )}
      </div>
    </div>
  );
}

function SquadTab({ data, onError, isOpen, onPlayers }: TabProps & { onPlayers: (players: KopaPlayer[]) => void }) {
  const { t } = useTranslation();
  const players = useRef(data.players);
  players.current = data.players;
  const replace = (p: KopaPlayer) => onPlayers(players.current.map((x) => (x.id === p.id ? p : x)));
  if (data.players.length === 0) return <p className="qzn-muted">{t('kopa.squad.empty')}</p>;
  return (
    <table className="qzn-kopa-table">
      <thead>
        <tr><th /><th>{t('kopa.squad.name')}</th><th>{t('kopa.squad.rating')}</th><th>{t('kopa.squad.age')}</th><th>{t('kopa.squad.morale')}</th><th>{t('kopa.squad.wage')}</th></tr>
      </thead>
      <tbody>
        {data.players.map((p) => <PlayerRow key={p.id} player={p} onPlayer={replace} onError={onError} isOpen={isOpen} />)}
      </tbody>
    </table>
  );
}

function PlayerRow({ player, onPlayer, onError, isOpen }: { player: KopaPlayer; onPlayer: (p: KopaPlayer) => void; onError: (text: string) => void; isOpen: () => boolean }) {
  const { t } = useTranslation();
  const [name, setName] = useState(player.name);
  const [wage, setWage] = useState(String(wholeEuros(player.wageCents)));
  useEffect(() => setName(player.name), [player.name]);
  useEffect(() => setWage(String(wholeEuros(player.wageCents))), [player.wageCents]);
  // The value last sent, so Enter then leaving the field sends it once.
  const sent = useRef<{ name?: string; wage?: number }>({});

  const saveName = async () => {
    const next = name.trim();
    if (next.length < 1 || next === player.name) return setName(player.name);
    if (sent.current.name === next) return;
    sent.current.name = next;
    try {
      const p = await kopaApi.renamePlayer(player.id, next);
      if (isOpen()) onPlayer(p);
    } catch (e) {
      if (!isOpen()) return;
      setName(player.name);
      onError(failureText(e, t('kopa.manager.renameFailed')));
    } finally {
      sent.current.name = undefined;
    }
  };
  const saveWage = async () => {
    const cents = centsOfField(wage);
    const shown = String(wholeEuros(player.wageCents));
    if (cents === player.wageCents || digitsOnly(wage) === shown) return setWage(shown);
    if (sent.current.wage === cents) return;
    sent.current.wage = cents;
    try {
      const p = await kopaApi.setPlayerWage(player.id, cents);
      if (isOpen()) onPlayer(p);
    } catch (e) {
      if (!isOpen()) return;
      setWage(String(wholeEuros(player.wageCents)));
      onError(failureText(e, t('kopa.squad.wageFailed')));
    } finally {
      sent.current.wage = undefined;
    }
  };
  const morale = clampPercent(player.morale);
  return (
    <tr data-testid="kopa-player" data-player-id={player.id} data-position={player.position}>
      <td><PositionBadge position={player.position} /></td>
      <td>
        <input data-testid="kopa-player-name" className="qzn-kopa-inline" value={name} maxLength={MAX_NAME} aria-label={t('kopa.squad.name')}
          onChange={(e) => setName(e.target.value)} onBlur={() => void saveName()} onKeyDown={(e) => e.key === 'Enter' && void saveName()} />
      </td>
      <td>{player.rating}</td>
      <td>{t('kopa.squad.ageValue', { n: player.age })}</td>
      <td><span className="qzn-kopa-bar" title={String(morale)}><span style={{ width: `${morale}%` }} /></span></td>
      <td>
        <input data-testid="kopa-player-wage" className="qzn-kopa-inline qzn-kopa-money" inputMode="numeric" value={wage} aria-label={t('kopa.squad.wage')}
          onChange={(e) => setWage(digitsOnly(e.target.value))} onBlur={() => void saveWage()} onKeyDown={(e) => e.key === 'Enter' && void saveWage()} />
      </td>
    </tr>
  );
}

function TacticsTab({ data, reload, onError, isOpen, onClub }: TabProps & { onClub: (club: KopaClub) => void }) {
  const { t } = useTranslation();
  const choose = async (formation: string) => {
    if (formation === data.club.formation) return;
    onClub({ ...data.club, formation });
    try {
      const club = await kopaApi.setFormation(data.club.id, formation);
      if (isOpen()) onClub(club);
    } catch (e) {
      if (!isOpen()) return;
      onError(failureText(e, t('kopa.tactics.failed')));
      await reload();
    }
  };
  return (
    <div className="qzn-kopa-section">
      <h4 className="qzn-rooms-heading">{t('kopa.tactics.title')}</h4>
      <div className="qzn-rooms-row">
        {FORMATIONS.map((f) => (
          <button key={f} type="button" className="qzn-rooms-pick" data-testid="kopa-formation" data-formation={f} aria-pressed={data.club.formation === f}
            onClick={() => void choose(f)}>
            {f}
          </button>
        ))}
      </div>
    </div>
  );
}
