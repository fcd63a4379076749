// The Minecraft leaderboard across every server of a game: the players of all
// the dedicated and local server parties merged by name, with a metric per
// view, a name search, a two-player comparison, a player's detail with its
// top lists, item rankings and PvP opponents, and the totals by country and
// by city.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { EmptyState, Spinner } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { partiesApi } from '../../parties/api';
import { readGradesConfig, type GradesConfig, isHost } from '../../parties';
import { profilesApi, type GameLink } from '../../social/api';
import { useProfilesStore } from '../../social';
import { serverToolsApi } from '../../servers';
import { isMinecraftGame, serverParties } from './gameStats';
import {
  boardRows, buildBoard, hpOf, idLabel, itemRanking, kmOf, METRICS, metricValue, mobKillersOf, partyTotals, playTimeParts, togglePick, topList, totalsByPlace, weaponsOf,
  type BoardPlayer, type Counts, type ItemCategory, type Metric, type PartyTotals, type ServerReading,
} from './mcBoard';
import { filesOfParty, readServerForBoard } from './mcServers';
import { fr } from './texts';
import './gameStats.css';

const T = fr.gameStats;
const L = fr.mcBoard;
type Translate = ReturnType<typeof useTranslation>['t'];

export interface GameMeLeaderboardProps { slug: string; name: string; groupId?: string | null }

/** The linked Minecraft account of the player, lower-cased. */
function minecraftHandle(links: GameLink[]): string | null {
  const link = links.find((l) => l.provider.toLowerCase() === 'minecraft');
  return link?.handle.trim().toLowerCase() || null;
}

export function GameMeLeaderboard({ slug, name, groupId = null }: GameMeLeaderboardProps) {
  const { t } = useTranslation();
  const me = useAuthStore((st) => st.user?.id ?? null);
  const [state, setState] = useState<{ servers: ServerReading[]; grades: GradesConfig | null } | { error: string } | null>(null);
  const [handle, setHandle] = useState<string | null>(null);
  const [accounts, setAccounts] = useState<Map<string, string>>(new Map());
  const minecraft = isMinecraftGame(slug, name);

  useEffect(() => {
    if (!minecraft) return undefined;
    let live = true;
    setState(null);
    (async () => {
      const grades = groupId ? await partiesApi.grades(groupId).then(readGradesConfig, () => null) : null;
      profilesApi.games().then((r) => live && setHandle(minecraftHandle(r)), () => undefined);
      const parties = serverParties(await partiesApi.globalList(), slug, groupId);
      const servers: ServerReading[] = [];
      for (const { party, city, country } of parties) {
        const files = await filesOfParty(party, isHost(party, me)).catch(() => null);
        if (!files) continue;
        const reading = await readServerForBoard(party.id, files, { title: party.title, city, country }).catch(() => null);
        if (reading) servers.push(reading);
      }
      if (live) setState({ servers, grades });
    })().catch((e: unknown) => live && setState({ error: errorText(e) }));
    return () => {
      live = false;
    };
  }, [minecraft, slug, groupId, me]);

  const players = useMemo(() => (state && 'servers' in state ? buildBoard(state.servers, state.grades) : []), [state]);
  const totals = useMemo(() => (state && 'servers' in state ? state.servers.map(partyTotals) : []), [state]);

  // Names that belong to an account open that profile.
  const names = players.map((p) => p.name).slice(0, 200).join('\n');
  useEffect(() => {
    if (!names) return undefined;
    let live = true;
    serverToolsApi.findUsersByNames(names.split('\n')).then(
      (rows) => live && setAccounts(new Map(rows.filter((r) => r.user_id !== undefined && r.user_id !== null).map((r) => [String(r.username ?? '').toLowerCase(), String(r.user_id)]))),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [names]);

  if (!minecraft) return <p data-testid="gamestats-soon">{t('gameStats.soon', { game: name, defaultValue: T.soon })}</p>;
  if (!state) return <p><Spinner size={14} /> {t('gameStats.aggregating', { game: name, defaultValue: T.aggregating })}</p>;
  if ('error' in state) return <p role="alert">{state.error}</p>;
  if (state.servers.length === 0) return <EmptyState title={t('gameStats.noServer', { game: name, defaultValue: T.noServer })} description={t('gameStats.noServerHint', { game: name, defaultValue: T.noServerHint })} />;
  return <Board players={players} totals={totals} handle={handle} accounts={accounts} t={t} />;
}

export function playTimeLabel(t: Translate, minutes: number) {
  const p = playTimeParts(minutes);
  if (p.key === 'min') return t('mcBoard.playMin', { min: p.min, defaultValue: L.playMin });
  if (p.key === 'hours') return t('mcBoard.playH', { h: p.h, defaultValue: L.playH });
  return t('mcBoard.playHM', { h: p.h, m: p.m, defaultValue: L.playHM });
}

/** A metric's value as the rows show it. */
function shown(t: Translate, p: BoardPlayer, m: Metric): string {
  const v = metricValue(p, m);
  if (m === 'playMinutes') return playTimeLabel(t, v);
  if (m === 'damage') return `${hpOf(v)} ${t('mcBoard.hp', L.hp)}`;
  if (m === 'distance') return `${kmOf(v)} km`;
  if (m === 'rank') return `${p.rank.label} · ${p.kd.toFixed(2)}`;
  return String(v);
}

function Board({ players, totals, handle, accounts, t }: { players: BoardPlayer[]; totals: PartyTotals[]; handle: string | null; accounts: Map<string, string>; t: Translate }) {
  const [metric, setMetric] = useState<Metric>('score');
  const [query, setQuery] = useState('');
  const [comparing, setComparing] = useState(false);
  const [picked, setPicked] = useState<string[]>([]);
  const [open, setOpen] = useState<string | null>(null);
  const [item, setItem] = useState<{ category: ItemCategory; id: string } | null>(null);
  const rows = boardRows(players, metric, query);
  const place = metric === 'country' || metric === 'city';

  const head = (
    <div className="qzn-gamestats-board-head">
      <select aria-label={t('mcBoard.metric', L.metric)} value={metric} onChange={(e) => { setMetric(e.target.value as Metric); setItem(null); }}>
        {METRICS.map((m) => <option key={m} value={m}>{t(`mcBoard.m_${m}`, L[`m_${m}`])}</option>)}
      </select>
      <input type="search" placeholder={t('mcBoard.search', L.search)} aria-label={t('mcBoard.search', L.search)} value={query} onChange={(e) => setQuery(e.target.value)} />
      <button type="button" aria-pressed={comparing} onClick={() => { setComparing(!comparing); setPicked([]); }}>
        {comparing ? t('mcBoard.quitCompare', L.quitCompare) : t('mcBoard.compare', L.compare)}
      </button>
    </div>
  );

  if (item) {
    const ranking = itemRanking(players, item.category, item.id);
    return (
      <section className="qzn-gamestats-board" data-testid="mc-item-ranking">
        <h4>{t('mcBoard.itemTitle', L.itemTitle)} · {idLabel(item.id)}</h4>
        <button type="button" onClick={() => setItem(null)}>{t('mcBoard.back', L.back)}</button>
        {ranking.length === 0 ? <p>{t('mcBoard.itemNone', { item: idLabel(item.id), defaultValue: L.itemNone })}</p> : (
          <ol>{ranking.map((r) => <li key={r.name}>{r.name} · {r.value}</li>)}</ol>
        )}
      </section>
    );
  }

  return (
    <section className="qzn-gamestats-board" data-testid="mc-board">
      {head}
      {place ? <PlaceTable totals={totals} by={metric} t={t} /> : rows.length === 0 && query.trim() ? (
        <p>{t('mcBoard.noMatch', { query: query.trim(), defaultValue: L.noMatch })}</p>
      ) : (
        <>
          {comparing && picked.length > 0 && (
            <div className="qzn-gamestats-compare" data-testid="mc-compare">
              {picked.map((n) => players.find((p) => p.name === n)).filter((p): p is BoardPlayer => !!p).map((p) => <CompareCard key={p.name} p={p} t={t} />)}
            </div>
          )}
          <table className="qzn-gamestats-board-table">
            <tbody>
              {rows.map((p, i) => (
                <BoardRow key={p.name} place={i + 1} p={p} value={shown(t, p, metric)} mine={!!handle && p.name.toLowerCase() === handle}
                  selected={comparing ? picked.includes(p.name) : open === p.name} t={t}
                  onClick={() => (comparing ? setPicked(togglePick(picked, p.name)) : setOpen(open === p.name ? null : p.name))}
                  detail={!comparing && open === p.name ? <Detail p={p} metric={metric} userId={accounts.get(p.name.toLowerCase()) ?? null} onItem={(category, id) => setItem({ category, id })} t={t} /> : null} />
              ))}
            </tbody>
          </table>
        </>
      )}
    </section>
  );
}

function BoardRow({ place, p, value, mine, selected, onClick, detail, t }: { place: number; p: BoardPlayer; value: string; mine: boolean; selected: boolean; onClick: () => void; detail: React.ReactNode; t: Translate }) {
  return (
    <>
      <tr className={`qzn-click${selected ? ' is-on' : ''}`} data-player={p.name} aria-selected={selected} onClick={onClick}>
        <td>{place}</td>
        <td>{p.name}{mine && <b className="qzn-gamestats-me"> {t('gameStats.me', T.me)}</b>}</td>
        <td><span style={{ color: p.rank.tier.color }} title={p.rank.tier.blurb}>{p.rank.label}</span></td>
        <td data-testid="mc-value">{value}</td>
      </tr>
      {detail && <tr className="qzn-gamestats-detail"><td colSpan={4}>{detail}</td></tr>}
    </>
  );
}

const topWeapon = (p: BoardPlayer) => topList(weaponsOf(p.stats), 1)[0]?.[0] ?? '—';

function CompareCard({ p, t }: { p: BoardPlayer; t: Translate }) {
  const s = p.stats;
  const lines: [LabelKey, string][] = [
    ['time', playTimeLabel(t, s.playMinutes)], ['points', String(p.score)],
    ['pvp', `${s.pvpKills} / ${s.pvpDeaths} · ${p.kdPvp.toFixed(2)}`], ['pve', `${s.mobKills} / ${s.pveDeaths} · ${p.kdPve.toFixed(2)}`],
    ['m_blocks', String(s.blocksMined)], ['topWeapon', idLabel(topWeapon(p))],
  ];
  return (
    <div className="qzn-gamestats-card" data-player={p.name}>
      <strong>{p.name}</strong>
      <Values lines={lines} t={t} />
    </div>
  );
}

type LabelKey = keyof typeof L;
function Values({ lines, t }: { lines: [LabelKey, string][]; t: Translate }) {
  return <dl>{lines.map(([k, v]) => <div key={k}><dt>{t(`mcBoard.${k}`, L[k])}</dt><dd>{v}</dd></div>)}</dl>;
}

function TopList({ titleKey, counts, category, onItem, t }: { titleKey: LabelKey; counts: Counts; category: ItemCategory | null; onItem: (c: ItemCategory, id: string) => void; t: Translate }) {
  const list = topList(counts);
  if (list.length === 0) return null;
  return (
    <div className="qzn-gamestats-top">
      <h6>{t(`mcBoard.${titleKey}`, L[titleKey])}</h6>
      <ul>
        {list.map(([id, n]) => (
          <li key={id}>{category ? <button type="button" onClick={() => onItem(category, id)}>{idLabel(id)}</button> : idLabel(id)} · {n}</li>
        ))}
      </ul>
    </div>
  );
}

const ADVANCEMENT_KEYS: LabelKey[] = ['adv_story', 'adv_adventure', 'adv_nether', 'adv_end', 'adv_husbandry'];
const PVP_KEYS: LabelKey[] = ['pvpKills', 'pvpDeaths', 'pvpRatio', 'points', 'rank'];
const PVE_KEYS: LabelKey[] = ['pveKills', 'pveDeaths', 'pveRatio', 'points', 'rank'];
/** The key values a player's detail shows first for each view; the others follow. */
const DETAIL_KEYS: Partial<Record<Metric, LabelKey[]>> = {
  pvpKills: PVP_KEYS, pvpDeaths: PVP_KEYS, rank: PVP_KEYS, mobKills: PVE_KEYS, killedBy: PVE_KEYS, weapons: ['topWeapon', ...PVP_KEYS],
  advancements: [...ADVANCEMENT_KEYS, 'points'], playMinutes: ['time', 'jumps', 'm_distance'], distance: ['m_distance', 'jumps', 'time'],
  damage: ['m_damage', 'pvpKills', 'pveKills'], blocks: ['m_blocks', 'time'], crafted: ['m_crafted', 'time'],
};

function Detail({ p, metric, userId, onItem, t }: { p: BoardPlayer; metric: Metric; userId: string | null; onItem: (c: ItemCategory, id: string) => void; t: Translate }) {
  const [byDeaths, setByDeaths] = useState(false);
  const s = p.stats;
  const all = new Map<LabelKey, string>([
    ['pvpKills', String(s.pvpKills)], ['pvpDeaths', String(s.pvpDeaths)], ['pvpRatio', p.kdPvp.toFixed(2)],
    ['pveKills', String(s.mobKills)], ['pveDeaths', String(s.pveDeaths)], ['pveRatio', p.kdPve.toFixed(2)],
    ['points', String(p.score)], ['rank', p.rank.label], ['time', playTimeLabel(t, s.playMinutes)], ['topWeapon', idLabel(topWeapon(p))],
    ['m_damage', `${hpOf(s.damageDealt)} ${t('mcBoard.hp', L.hp)}`], ['m_distance', `${kmOf(s.walkCm)} km`], ['jumps', String(s.jumps)],
    ['m_blocks', String(s.blocksMined)], ['m_crafted', String(s.itemsCrafted)],
    ...(['story', 'adventure', 'nether', 'end', 'husbandry'] as const).map((c): [LabelKey, string] => [`adv_${c}`, String(s.advancementsBy[c] ?? 0)]),
  ]);
  const first = DETAIL_KEYS[metric] ?? [];
  const values = [...first, ...[...all.keys()].filter((k) => !first.includes(k))].map((k): [LabelKey, string] => [k, all.get(k) ?? '']);
  const duels = [...p.pvpEncounters].sort((a, b) => (byDeaths ? b.deaths - a.deaths || b.kills - a.kills : b.kills - a.kills || b.deaths - a.deaths));
  return (
    <div className="qzn-gamestats-player" data-testid="mc-detail">
      <Values lines={values} t={t} />
      <TopList titleKey="topMobs" counts={s.killed} category="killed" onItem={onItem} t={t} />
      <TopList titleKey="topKillers" counts={mobKillersOf(s)} category="killedBy" onItem={onItem} t={t} />
      <TopList titleKey="topWeapons" counts={weaponsOf(s)} category="used" onItem={onItem} t={t} />
      <TopList titleKey="topBlocks" counts={s.mined} category="mined" onItem={onItem} t={t} />
      <TopList titleKey="topItems" counts={s.used} category="used" onItem={onItem} t={t} />
      <TopList titleKey="topAdvancements" counts={s.advancementsBy} category={null} onItem={onItem} t={t} />
      <h6>{t('mcBoard.duels', L.duels)} <button type="button" aria-pressed={byDeaths} onClick={() => setByDeaths(!byDeaths)}>{byDeaths ? t('mcBoard.byDeaths', L.byDeaths) : t('mcBoard.byKills', L.byKills)}</button></h6>
      {duels.length === 0 ? <p>{t('mcBoard.noDuel', L.noDuel)}</p> : (
        <ul data-testid="mc-duels">
          {duels.map((d) => (
            <li key={d.name}>{d.name} · {d.kills} / {d.deaths} · {(d.kills / Math.max(d.deaths, 1)).toFixed(2)} · {idLabel(topList(d.myWeapons, 1)[0]?.[0] ?? '—')} / {idLabel(topList(d.theirWeapons, 1)[0]?.[0] ?? '—')}</li>
          ))}
        </ul>
      )}
      {userId ? <button type="button" onClick={() => useProfilesStore.getState().actions.openModal(userId)}>{t('mcBoard.profile', L.profile)}</button> : <small>{t('mcBoard.noProfile', L.noProfile)}</small>}
    </div>
  );
}

function PlaceTable({ totals, by, t }: { totals: PartyTotals[]; by: 'country' | 'city'; t: Translate }) {
  const rows = totalsByPlace(totals, by);
  if (rows.length === 0) return <p>{t('mcBoard.placeHint', L.placeHint)}</p>;
  return (
    <table className="qzn-gamestats-board-table" data-testid="mc-places">
      <tbody>{rows.map((r, i) => <tr key={r.label}><td>{i + 1}</td><td>{r.label}</td><td>{r.kills + r.pvpKills}</td><td>{playTimeLabel(t, r.playMin)}</td></tr>)}</tbody>
    </table>
  );
}
