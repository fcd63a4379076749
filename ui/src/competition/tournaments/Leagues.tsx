// The leagues screen: the season header, the standings of a game by rating
// band with promotion and relegation zones, the world ladder, and the city
// tournaments with registration and creation. It can be locked to one game.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { GAMES, gameOf } from '../matchmaking/data';
import { Button, Dialog, EmptyState, UserText } from '../../shell/kit';
import { formatDateTime } from '../../shell/i18n/time';
import { showToast } from '../../shell/toasts';
import { useAuthStore } from '../../shell/stores/auth';
import { leaguesApi, type LadderRow, type LeagueTournament, type StandingRow } from './api';
import { CITIES, LEAGUE_FORMATS, LEAGUE_SLOTS, cityOf } from './leagueData';
import { bandLabel, cityCountry, cityName, leagueFormatLabel } from './labels';
import { BANDS, SEASON_FR, bandOf, belowMinimum, dayOffset, season, zoneOf } from './logic';
import { fr } from './texts';
import './tournaments.css';

const T = fr.leagues;
type Tab = 'leagues' | 'ladder' | 'tournaments';
type Filter = 'all' | 'open' | 'live' | 'mine';

export function Leagues({ lockedGame }: { lockedGame?: string }) {
  const { t } = useTranslation();
  const token = useAuthStore((st) => st.token);
  const [tab, setTab] = useState<Tab>('leagues');
  const [game, setGame] = useState(lockedGame ?? 'cs2');
  const [standings, setStandings] = useState<StandingRow[]>([]);
  const [ladder, setLadder] = useState<LadderRow[]>([]);
  const [tournaments, setTournaments] = useState<LeagueTournament[]>([]);
  const [filter, setFilter] = useState<Filter>('all');
  const [creating, setCreating] = useState(false);
  const [now] = useState(() => Date.now());
  useEffect(() => {
    if (lockedGame) setGame(lockedGame);
  }, [lockedGame]);
  // List loads fail silently: the previous rows stay.
  useEffect(() => {
    if (!token) return;
    void leaguesApi.standings(game).then(setStandings, () => undefined);
    void leaguesApi.ladder(game).then(setLadder, () => undefined);
  }, [game, token]);
  const loadTournaments = useCallback(() => void leaguesApi.tournaments().then(setTournaments, () => undefined), []);
  useEffect(() => {
    if (token) loadTournaments();
  }, [token, loadTournaments]);

  const s = season(now);
  const selfIndex = standings.findIndex((r) => r.isSelf);
  const self = selfIndex >= 0 ? standings[selfIndex] : null;
  const scoped = useMemo(() => (lockedGame ? tournaments.filter((x) => x.game === lockedGame) : tournaments), [tournaments, lockedGame]);
  const mine = scoped.filter((x) => x.selfRegistered).length;
  const shown = scoped.filter((x) => filter === 'all' || (filter === 'mine' ? x.selfRegistered : x.status === filter));

  const register = async (x: LeagueTournament) => {
    if (x.selfRegistered) {
      try {
        await leaguesApi.unregister(x.id);
        showToast({ title: t('leagues.unregistered', { title: x.title, defaultValue: T.unregistered }) });
      } finally {
        loadTournaments();
      }
      return;
    }
    // The minimum band is checked against the rating of the tournament's game when it is the one loaded.
    const rating = x.game === game && self ? self.rating : null;
    if (belowMinimum(x.minLeague, rating)) {
      const league = x.minLeague ? bandLabel(x.minLeague) : '';
      showToast({ variant: 'warning', title: t('leagues.minRequired', { league, defaultValue: T.minRequired }) });
      return;
    }
    const result = token ? await leaguesApi.register(x.id).catch(() => 'closed' as const) : 'closed';
    if (result === 'ok') {
      showToast({ variant: 'success', title: t('leagues.registeredToast', { title: x.title, defaultValue: T.registeredToast }) });
      loadTournaments();
    } else if (result === 'full') showToast({ variant: 'warning', title: t('leagues.full', T.full) });
    else if (result === 'closed') showToast({ variant: 'warning', title: t('leagues.closedToast', T.closedToast) });
    else showToast({ title: t('leagues.already', T.already) });
  };

  const relDay = (at: number) => {
    const d = dayOffset(at, now);
    if (d === 0) return t('leagues.today', T.today);
    if (d === 1) return t('leagues.tomorrow', T.tomorrow);
    if (d === -1) return t('leagues.yesterday', T.yesterday);
    return d > 0 ? t('leagues.inDays', { count: d, defaultValue: T.inDays }) : t('leagues.daysAgo', { count: -d, defaultValue: T.daysAgo });
  };

  return (
    <div className="qzn-lg" data-testid="leagues">
      <header>
        <small>{t('leagues.current', T.current)}</small>
        <h2>{t('leagues.seasonName', 'Saison 1 — {{season}} {{year}}', { season: t(`leagues.seasons.${s.key}`, SEASON_FR[s.key]), year: s.year })}</h2>
        <p>{t('leagues.left', { days: s.daysLeft, pct: s.pct, defaultValue: T.left })}</p>
        <progress max={100} value={s.pct} />
        <p>
          {self ? bandLabel(bandOf(self.rating).id) : t('leagues.unranked', T.unranked)} · {t('leagues.myTournaments', { n: mine, defaultValue: T.myTournaments })}
        </p>
      </header>
      <nav className="qzn-gt-choices" role="tablist">
        {(['leagues', 'ladder', 'tournaments'] as const).map((id) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} className={`qzn-gt-choice${tab === id ? ' on' : ''}`} onClick={() => setTab(id)}>
            {id === 'leagues' ? t('leagues.tabLeagues', T.tabLeagues) : id === 'ladder' ? t('leagues.tabLadder', T.tabLadder) : t('leagues.tabTournaments', T.tabTournaments)}
          </button>
        ))}
        {!lockedGame && tab !== 'tournaments' && (
          <select aria-label={t('leagues.game', T.game)} value={game} onChange={(e) => setGame(e.target.value)}>
            {GAMES.map((g) => <option key={g.id} value={g.id}>{`${g.emoji} ${g.label}`}</option>)}
          </select>
        )}
      </nav>

      {tab === 'leagues' && (
        standings.length === 0 ? (
          <EmptyState title={t('leagues.noneRanked', T.noneRanked)} description={t('leagues.noneRankedHint', T.noneRankedHint)} />
        ) : (
          <>
            {self && (
              <div className="qzn-lg-self" data-testid="leagues-self">
                <span>{t('leagues.currentLeague', T.currentLeague)} : {bandLabel(bandOf(self.rating).id)}</span>{' '}
                <span>{t('leagues.position', T.position)} : #{selfIndex + 1} / {standings.length}</span> <span>{self.rating}</span>{' '}
                <span>{self.wins}/{self.losses}</span>{' '}
                <strong>
                  {(() => {
                    const z = zoneOf(selfIndex, standings.length);
                    return z === 'promo' ? t('leagues.promoZone', T.promoZone) : z === 'releg' ? t('leagues.relegZone', T.relegZone) : t('leagues.stable', T.stable);
                  })()}
                </strong>
              </div>
            )}
            <table className="qzn-gt-table">
              <tbody>
                {standings.map((r, i) => {
                  const z = zoneOf(i, standings.length);
                  return (
                    <tr key={`${r.username}-${i}`} className={`qzn-lg-row ${z}`} data-zone={z}>
                      <td>{i + 1}</td><td>{r.username}</td><td>{bandLabel(bandOf(r.rating).id)}</td><td>{r.rating}</td>
                      <td>{`${r.wins} — ${r.losses}`}</td>
                      <td>{z === 'promo' ? t('leagues.promo', T.promo) : z === 'releg' ? t('leagues.releg', T.releg) : '—'}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
            <p className="qzn-gt-muted">{t('leagues.footer', { promo: 10, releg: 20, defaultValue: T.footer })}</p>
          </>
        )
      )}

      {tab === 'ladder' && (
        ladder.length === 0 ? (
          <EmptyState title={t('leagues.noLadder', T.noLadder)} />
        ) : (
          <>
            <p>
              {t('leagues.top100', T.top100)}
              {ladder.findIndex((r) => r.isSelf) >= 0 && ` · ${t('leagues.me', { rank: ladder.findIndex((r) => r.isSelf) + 1, defaultValue: T.me })}`}
            </p>
            <table className="qzn-gt-table">
              <tbody>
                {ladder.slice(0, 100).map((r, i) => (
                  <tr key={`${r.username}-${i}`}>
                    <td>{['🥇', '🥈', '🥉'][i] ?? i + 1}</td><td>{r.username}</td><td>{r.rating}</td><td>{`${r.wins} — ${r.losses}`}</td>
                    <td>{r.streak > 0 ? `+${r.streak}` : r.streak}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </>
        )
      )}

      {tab === 'tournaments' && (
        <>
          <div className="qzn-gt-choices">
            {(['all', 'open', 'live', 'mine'] as const).map((f) => {
              const count = scoped.filter((x) => f === 'all' || (f === 'mine' ? x.selfRegistered : x.status === f)).length;
              return (
                <button key={f} type="button" className={`qzn-gt-choice${filter === f ? ' on' : ''}`} onClick={() => setFilter(f)}>
                  {`${t(`leagues.${f}`, T[f])} (${count})`}
                </button>
              );
            })}
            <Button size="sm" onClick={() => setCreating(true)}>{t('leagues.create', T.create)}</Button>
            <Button size="sm" variant="ghost" onClick={loadTournaments}>{t('leagues.refresh', T.refresh)}</Button>
          </div>
          <ul className="qzn-gt-list">
            {shown.map((x) => {
              const city = cityOf(x.cityId);
              const full = x.registered >= x.slots;
              const label = x.selfRegistered ? t('leagues.registeredBtn', T.registeredBtn)
                : x.status !== 'open' ? t('leagues.closedBtn', T.closedBtn)
                  : full ? t('leagues.fullBtn', T.fullBtn) : t('leagues.registerBtn', T.registerBtn);
              return (
                <li key={x.id} className="qzn-gt-row" data-testid={`league-tournament-${x.id}`}>
                  <span>{city?.flag}</span> <UserText as="strong">{x.title}</UserText> <span>{city ? `${cityName(city.id)}, ${cityCountry(city.id)}` : x.cityId}</span>{' '}
                  <em>{x.status === 'live' ? t('leagues.badgeLive', T.badgeLive) : x.status === 'closed' ? t('leagues.badgeClosed', T.badgeClosed) : t('leagues.badgeOpen', T.badgeOpen)}</em>{' '}
                  <span>{gameOf(x.game).label}</span> <span title={formatDateTime(x.startsAt, { day: 'numeric', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit' })}>{relDay(x.startsAt)}</span>{' '}
                  <span>{`${x.registered} / ${x.slots}`}</span> <span>{t('leagues.gems', { amount: x.prizeGems, defaultValue: T.gems })}</span>{' '}
                  <span>{leagueFormatLabel(x.format)}</span>{' '}
                  {x.minLeague && <span>{bandLabel(x.minLeague)}</span>}
                  <Button size="sm" variant={x.selfRegistered ? 'ghost' : 'primary'} disabled={!x.selfRegistered && (x.status !== 'open' || full)} onClick={() => void register(x)}>
                    {label}
                  </Button>
                </li>
              );
            })}
          </ul>
        </>
      )}
      {creating && <CreateLeagueTournament defaultGame={lockedGame ?? game} onClose={() => setCreating(false)} onCreated={loadTournaments} />}
    </div>
  );
}

function CreateLeagueTournament({ defaultGame, onClose, onCreated }: { defaultGame: string; onClose: () => void; onCreated: () => void }) {
  const { t } = useTranslation();
  const [title, setTitle] = useState('');
  const [game, setGame] = useState(defaultGame);
  const [cityId, setCity] = useState('paris');
  const [format, setFormat] = useState('bo1-singleelim');
  const [start, setStart] = useState('');
  const [slots, setSlots] = useState(16);
  const [prize, setPrize] = useState(1000);
  const [minLeague, setMin] = useState('');
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    const startsAt = new Date(start).getTime();
    if (!title.trim() || !start || Number.isNaN(startsAt)) {
      showToast({ variant: 'warning', title: t('leagues.required', T.required) });
      return;
    }
    setBusy(true);
    try {
      await leaguesApi.create({ title: title.trim(), game, cityId, format, startsAt, prizeGems: Math.max(0, prize), slots, minLeague: minLeague || null });
      showToast({ variant: 'success', title: t('leagues.created', T.created) });
      onCreated();
      onClose();
    } catch {
      showToast({ variant: 'danger', title: t('leagues.createFailed', T.createFailed) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open onClose={() => !busy && onClose()} title={t('leagues.create', T.create)} description={t('leagues.createNote', T.createNote)}>
      <div className="qzn-gt-form">
        <label>{t('leagues.titleLabel', T.titleLabel)}<input maxLength={60} placeholder={t('leagues.titlePlaceholder', T.titlePlaceholder)} value={title} onChange={(e) => setTitle(e.target.value.slice(0, 60))} /></label>
        <label>{t('leagues.game', T.game)}
          <select value={game} onChange={(e) => setGame(e.target.value)}>{GAMES.map((g) => <option key={g.id} value={g.id}>{g.label}</option>)}</select>
        </label>
        <label>{t('leagues.city', T.city)}
          <select value={cityId} onChange={(e) => setCity(e.target.value)}>{CITIES.map((c) => <option key={c.id} value={c.id}>{`${c.flag} ${cityName(c.id)}`}</option>)}</select>
        </label>
        <label>{t('leagues.format', T.format)}
          <select value={format} onChange={(e) => setFormat(e.target.value)}>{LEAGUE_FORMATS.map((f) => <option key={f.id} value={f.id}>{leagueFormatLabel(f.id)}</option>)}</select>
        </label>
        <label>{t('leagues.startLabel', T.startLabel)}<input type="datetime-local" value={start} onChange={(e) => setStart(e.target.value)} /></label>
        <label>{t('leagues.slots', T.slots)}
          <select value={slots} onChange={(e) => setSlots(Number(e.target.value))}>{LEAGUE_SLOTS.map((n) => <option key={n} value={n}>{n}</option>)}</select>
        </label>
        <label>{t('leagues.prize', T.prize)}<input type="number" min={0} step={100} value={prize} onChange={(e) => setPrize(Math.max(0, Number(e.target.value) || 0))} /></label>
        <label>{t('leagues.minLeague', T.minLeague)}
          <select value={minLeague} onChange={(e) => setMin(e.target.value)}>
            <option value="">{t('leagues.noneLeague', T.noneLeague)}</option>
            {BANDS.map((b) => <option key={b.id} value={b.id}>{bandLabel(b.id)}</option>)}
          </select>
        </label>
      </div>
      <footer className="qzn-gt-actions">
        <Button loading={busy} onClick={() => void submit()}>{t('leagues.create', T.create)}</Button>
      </footer>
    </Dialog>
  );
}
