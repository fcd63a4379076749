// The Counter-Strike 2 scoreboard of a server party: every 8 s a script on
// the server prints the kept lines of the match logs; the board is built
// here, scored with the party's weights and graded on its ladder.
import { errorText } from '../../shell/bridge';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Input } from '../../shell/kit';
import { partiesApi } from '../../parties/api';
import { readGradesConfig, type GradesConfig } from '../../parties';
import type { FileAccess, ServerCtx } from '../tools/types';
import { statsApi } from './api';
import { buildCs2Board, cs2LogScript, cs2Table, DEFAULT_CS2_WEIGHTS, readCs2Weights, type Cs2Board, type Cs2Row, type Cs2Weights } from './cs2';
import { topOf } from './minecraft';
import { useScreenShown } from '../../shell/screenShown';

export const CS2_LOG_DIR = 'game/csgo/logs';
const EVERY_MS = 8000;
const SCRIPT_TIMEOUT_SECS = 30;

type View = 'match' | 'players' | 'maps' | 'weapons';
const VIEWS: [View, string][] = [['match', 'Match en cours'], ['players', 'Joueurs'], ['maps', 'Cartes'], ['weapons', 'Armes']];

/** The log folder as the script sees it: under the access's base folder unless absolute. */
export function logFolder(access: Pick<FileAccess, 'basePath'>, dir: string): string {
  if (dir.startsWith('/')) return dir;
  const base = access.basePath.replace(/\/+$/, '');
  return base ? `${base}/${dir}` : dir;
}

export function Cs2Scoreboard({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const access = ctx.access;
  const [dir, setDir] = useState(CS2_LOG_DIR);
  const [board, setBoard] = useState<Cs2Board | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [weights, setWeights] = useState<Cs2Weights>(DEFAULT_CS2_WEIGHTS);
  const [grades, setGrades] = useState<GradesConfig>(readGradesConfig(null));
  const [view, setView] = useState<View>('match');
  const [focus, setFocus] = useState<string | null>(null);
  const running = useRef(false);

  useEffect(() => {
    let live = true;
    statsApi.cs2Weights(ctx.party.id).then((w) => { if (live) setWeights(readCs2Weights(w)); }, () => { if (live) setWeights(DEFAULT_CS2_WEIGHTS); });
    partiesApi.gradesForParty(ctx.party.id).then((g) => { if (live) setGrades(readGradesConfig(g)); }, () => undefined);
    return () => { live = false; };
  }, [ctx.party.id]);

  const poll = useCallback(async () => {
    if (!access || running.current || !dir.trim() || dir.includes('..')) return;
    running.current = true;
    try {
      const result = await access.exec(cs2LogScript(logFolder(access, dir.trim())), SCRIPT_TIMEOUT_SECS);
      if (result.exitCode === 3) throw new Error(t('srvStats.noLogDir', 'Dossier des logs introuvable : {{dir}}', { dir: dir.trim() }));
      setBoard(buildCs2Board(result.stdout));
      setError(null);
    } catch (e) {
      setError(errorText(e));
    } finally {
      running.current = false;
    }
  }, [access, dir, t]);
  const shown = useScreenShown();
  useEffect(() => {
    if (!shown) return;
    void poll();
    const timer = setInterval(() => void poll(), EVERY_MS);
    return () => clearInterval(timer);
  }, [poll, shown]);

  if (!access) return <p className="qzn-srv-muted" data-testid="cs2-no-access">{t('srvStats.cs2NeedAccess', "Le scoreboard lit les logs de match du serveur : configure d'abord l'accès aux fichiers (onglet FTP).")}</p>;
  const rows = board ? cs2Table(board, weights, grades) : [];
  const focused = rows.find((r) => r.id === focus) ?? null;
  return (
    <div className="qzn-srv-panel" data-testid="cs2-scoreboard">
      <div className="qzn-live-head">
        <h5>{t('srvStats.cs2Title', 'Scoreboard CS2')}</h5>
        {board && <span>{t('srvStats.map', 'Carte :')} <b>{board.map || '—'}</b> · CT {board.score.ct} – {board.score.t} T</span>}
        <div className="qzn-live-tabs" role="group" aria-label={t('srvStats.view', 'Vue')}>
          {VIEWS.map(([key, label]) => (
            <button key={key} type="button" aria-pressed={view === key} className={view === key ? 'is-on' : ''} onClick={() => setView(key)}>{t(`srvStats.cs2Views.${key}`, label)}</button>
          ))}
        </div>
      </div>
      <label className="qzn-live-path">
        <span className="qzn-srv-muted">{t('srvStats.logDir', 'Dossier des logs de jeu')}</span>
        <Input value={dir} onChange={(e) => setDir(e.target.value)} />
      </label>
      {error && <p className="qzn-live-error" data-testid="cs2-error">{error}</p>}
      {board && rows.length === 0 && <p className="qzn-srv-muted">{t('srvStats.noKills', 'Aucun kill dans les logs de match.')}</p>}
      {rows.length > 0 && view === 'match' && (
        <div className="qzn-live-cols">
          {(['CT', 'TERRORIST'] as const).map((team) => (
            <section key={team}>
              <h6>{team === 'CT' ? 'CT' : 'T'}</h6>
              <PlayerTable rows={rows.filter((r) => r.team === team && r.online)} onPick={setFocus} />
            </section>
          ))}
        </div>
      )}
      {rows.length > 0 && view === 'players' && <PlayerTable rows={rows} onPick={setFocus} />}
      {board && view === 'maps' && (
        <ul>{Object.entries(board.maps).map(([map, m]) => <li key={map}>{t('srvStats.mapLine', '{{map}} : {{kills}} kills · CT {{ct}} – {{t}} T', { map, kills: m.kills, ct: m.ct, t: m.t })}</li>)}</ul>
      )}
      {board && view === 'weapons' && <ul>{topOf(board.weapons, 20).map(([w, n]) => <li key={w}>{t('srvStats.weaponLine', '{{weapon}} : {{n}}', { weapon: w, n })}</li>)}</ul>}
      {focused && <PlayerDetail row={focused} onClose={() => setFocus(null)} />}
    </div>
  );
}

function PlayerTable({ rows, onPick }: { rows: Cs2Row[]; onPick: (id: string) => void }) {
  const { t } = useTranslation();
  if (rows.length === 0) return <p className="qzn-srv-muted">{t('srvStats.nobody', 'Personne.')}</p>;
  return (
    <table className="qzn-live-table">
      <thead><tr><th>{t('srvStats.player', 'Joueur')}</th><th>K</th><th>A</th><th>{t('srvStats.deathsShort', 'M')}</th><th>{t('srvStats.headshotsShort', 'HS')}</th><th>K/D</th><th>{t('srvStats.points', 'Points')}</th><th>{t('srvStats.rank', 'Rang')}</th></tr></thead>
      <tbody>
        {rows.map((r) => (
          <tr key={r.id} className="qzn-click" onClick={() => onPick(r.id)}>
            <td>{r.name}{r.online ? '' : ` ${t('srvStats.gone', '(parti)')}`}</td>
            <td>{r.kills}</td><td>{r.assists}</td><td>{r.deaths}</td><td>{r.headshots}</td>
            <td>{r.kd.toFixed(2)}</td><td>{Number(r.points.toFixed(1))}</td>
            <td><span className="qzn-grade" style={{ color: r.division.tier.color }}>{r.division.label}</span></td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function PlayerDetail({ row, onClose }: { row: Cs2Row; onClose: () => void }) {
  const { t } = useTranslation();
  const hits = row.hitgroups.head + row.hitgroups.body + row.hitgroups.other;
  const pct = (n: number) => (hits ? `${Math.round((n / hits) * 100)} %` : '—');
  const [weapon] = topOf(row.weapons, 1);
  const [map] = topOf(row.maps, 1);
  return (
    <div className="qzn-srv-panel" data-testid="cs2-player-detail">
      <div className="qzn-live-head"><b>{row.name}</b>{row.steamId && <span className="qzn-srv-muted">{row.steamId}</span>}<button type="button" className="qzn-srv-link" onClick={onClose}>{t('srvStats.close', 'Fermer')}</button></div>
      <div>{t('srvStats.best', 'Meilleure arme : {{weapon}} · Meilleure carte : {{map}}', { weapon: weapon ? `${weapon[0]} (${weapon[1]})` : '—', map: map ? `${map[0]} (${map[1]})` : '—' })}</div>
      <div>{t('srvStats.hits', 'Zones touchées : tête {{head}}, corps {{body}}, autre {{other}}', { head: pct(row.hitgroups.head), body: pct(row.hitgroups.body), other: pct(row.hitgroups.other) })}</div>
      <div>{t('srvStats.victimsList', 'Victimes : {{list}}', { list: topOf(row.victims, 5).map(([v, n]) => `${v} ×${n}`).join(', ') || '—' })}</div>
    </div>
  );
}
