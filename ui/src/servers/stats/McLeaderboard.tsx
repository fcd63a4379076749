// The Minecraft leaderboard of a server party: read from the server's log and
// its world statistics files through the party's file access.
import { errorText } from '../../shell/bridge';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';
import { Button } from '../../shell/kit';
import { RankBadge } from '../../parties/roles/RankBadge';
import { usePartyRanksByName } from '../live/ranks';
import { playerKey } from '../live/etlegacy';
import type { FileAccess, ServerCtx } from '../tools/types';
import { boardFromLog, enrichFromStats, leaderboard, MC_SORTS, MEDALS, playTime, topOf, uuidsByName, type McRow, type McSort } from './minecraft';

export const MC_LOG_PATHS = ['logs/latest.log', 'data/logs/latest.log'];

async function readJson(access: FileAccess, path: string): Promise<unknown> {
  try {
    const file = await access.read(path);
    return file.isBinary ? null : JSON.parse(file.content);
  } catch {
    return null;
  }
}

/** The log, then the statistics files of the players it names. */
async function loadBoard(access: FileAccess) {
  const tried: string[] = [];
  let log: string | null = null;
  let root = '';
  for (const path of MC_LOG_PATHS) {
    tried.push(path);
    try {
      const file = await access.read(path);
      if (file.isBinary) continue;
      log = file.content;
      root = path.startsWith('data/') ? 'data/' : '';
      break;
    } catch {
      // try the next place
    }
  }
  if (log === null) {
    throw new Error(tr('srvStats.noLog', 'latest.log introuvable (essayé : {{tried}}). Causes probables : serveur jamais démarré, dossier de base SFTP mal réglé, ou droits de lecture manquants.', { tried: tried.join(', ') }));
  }
  const players = boardFromLog(log);
  const uuids = uuidsByName(await readJson(access, `${root}usercache.json`));
  let world = 'world';
  try {
    const props = await access.read(`${root}server.properties`);
    const m = /^level-name=(.+)$/m.exec(props.content);
    if (m && m[1].trim() && !m[1].includes('..')) world = m[1].trim();
  } catch {
    // the default world name stays
  }
  for (const name of Object.keys(players)) {
    const uuid = uuids[name];
    if (!uuid || !/^[0-9a-f-]{32,36}$/i.test(uuid)) continue;
    const stats = await readJson(access, `${root}${world}/stats/${uuid}.json`);
    if (stats) players[name] = enrichFromStats(players[name], stats);
  }
  return players;
}

export function McLeaderboard({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const access = ctx.access;
  const [players, setPlayers] = useState<ReturnType<typeof boardFromLog> | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [sort, setSort] = useState<McSort>('points');
  const [open, setOpen] = useState<string | null>(null);
  const ranks = usePartyRanksByName(ctx.party.id);
  const busy = useRef(false);

  const load = useCallback(async () => {
    if (!access || busy.current) return;
    busy.current = true;
    setLoading(true);
    try {
      setPlayers(await loadBoard(access));
      setError(null);
    } catch (e) {
      setError(errorText(e));
    } finally {
      busy.current = false;
      setLoading(false);
    }
  }, [access]);
  useEffect(() => { void load(); }, [load]);

  if (!access) {
    return <p className="qzn-srv-muted" data-testid="mc-board-no-access">{t('srvStats.mcNeedAccess', "Le leaderboard lit les journaux du serveur : configure d'abord l'accès aux fichiers (onglet FTP).")}</p>;
  }
  const rows = players ? leaderboard(players, sort) : [];
  return (
    <div className="qzn-srv-panel" data-testid="mc-leaderboard">
      <div className="qzn-live-head">
        <h5>{t('srvStats.mcTitle', 'Leaderboard joueurs')}</h5>
        <div className="qzn-live-tabs" role="group" aria-label={t('srvStats.sortBy', 'Trier par')}>
          {MC_SORTS.map(([key, label]) => (
            <button key={key} type="button" className={sort === key ? 'is-on' : ''} aria-pressed={sort === key} onClick={() => setSort(key)}>{t(`srvStats.mcSorts.${key}`, label)}</button>
          ))}
        </div>
        <Button size="sm" variant="ghost" onClick={() => void load()} loading={loading}>{t('srvStats.refresh', 'Rafraîchir')}</Button>
      </div>
      {error && <p className="qzn-live-error" data-testid="mc-board-error">{error}</p>}
      {players && rows.length === 0 && <p className="qzn-srv-muted">{t('srvStats.mcEmpty', 'Aucun joueur dans le journal du serveur.')}</p>}
      {rows.length > 0 && (
        <table className="qzn-live-table">
          <thead><tr><th /><th>{t('srvStats.player', 'Joueur')}</th><th>{t('srvStats.points', 'Points')}</th><th>K/D</th><th>{t('srvStats.kills', 'Kills')}</th><th>{t('srvStats.deaths', 'Morts')}</th><th>{t('srvStats.playTime', 'Temps de jeu')}</th><th>{t('srvStats.rank', 'Rang')}</th></tr></thead>
          <tbody>
            {rows.map((r, i) => (
              <McRowView key={r.name} row={r} place={i} open={open === r.name} onToggle={() => setOpen(open === r.name ? null : r.name)} rank={ranks.get(playerKey(r.name))} />
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

function McRowView({ row, place, open, onToggle, rank }: { row: McRow; place: number; open: boolean; onToggle: () => void; rank: Parameters<typeof RankBadge>[0]['rank'] }) {
  const { t } = useTranslation();
  const list = (entries: [string, number][]) => (entries.length ? entries.map(([k, n]) => `${k} ×${n}`).join(', ') : '—');
  const nemesis = topOf(row.killers, 5);
  return (
    <>
      <tr onClick={onToggle} className="qzn-click" data-player={row.name}>
        <td>{MEDALS[place] ?? place + 1}</td>
        <td><RankBadge rank={rank} /> {row.name}</td>
        <td title={t('srvStats.scoreTitle', 'Score {{score}}', { score: row.score })}>{row.rating}</td>
        <td>{row.kd.toFixed(2)}</td>
        <td>{row.pvpKills}</td>
        <td>{row.pvpDeaths + row.otherDeaths}</td>
        <td>{playTime(row.playSeconds)}</td>
        <td><span className="qzn-grade" style={{ color: row.division.tier.color }} title={row.division.tier.blurb}>{row.division.label}</span></td>
      </tr>
      {open && (
        <tr className="qzn-live-detail">
          <td colSpan={8}>
            <div>{t('srvStats.victims', 'Victime favorite : {{list}}', { list: list(topOf(row.victims, 5)) })}</div>
            <div>{t('srvStats.nemesis', 'Némésis : {{list}}', { list: list(nemesis) })}</div>
            <div>{t('srvStats.weapons', 'Armes PvP : {{list}}', { list: list(topOf(row.weapons, 3)) })}</div>
            <div>{t('srvStats.mobs', 'Mobs tués ({{n}}) : {{list}}', { n: row.mobKills, list: list(topOf(row.mobs, 5)) })}</div>
            <div>{t('srvStats.activity', 'Activité : {{sessions}} session(s), {{time}}, {{advancements}} progrès, {{blocks}} blocs minés', { sessions: row.sessions, time: playTime(row.playSeconds), advancements: row.advancements, blocks: row.blocksMined })}</div>
          </td>
        </tr>
      )}
    </>
  );
}
