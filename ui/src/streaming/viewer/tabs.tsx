// The viewer shell's smaller tabs: the streamer's scenes (sources), the
// connection's figures (stats), the attached party, and the panels under
// the live.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, EmptyState } from '../../shell/kit';
import type { ViewerLink } from './link';
import { bitrateText, qualityLabel, readStats, rttTone, type InboundSample, type ViewerStats } from './stats';
import { useStreamShellStore } from './store';

const SCENE_ICONS: Record<string, string> = { game: '🎮', cam: '📹', screen: '🖥', overlay: '🎨', split: '🔀' };
export const STATS_EVERY_MS = 2000;
const SPARK_POINTS = 60;

export function SourcesTab({ onScene }: { onScene: (sceneId: string | null) => void }) {
  const { t } = useTranslation();
  const scenes = useStreamShellStore((s) => s.scenes);
  const active = useStreamShellStore((s) => s.activeSceneId);
  const chosen = useStreamShellStore((s) => s.selectedSceneId);
  if (!scenes.length) return <EmptyState title={t('streaming.viewer.sources.none', 'Aucune source annoncée')} description={t('streaming.viewer.sources.noneHint', 'Le streamer n’a pas encore envoyé ses scènes.')} />;
  return (
    <div className="qzn-viewer-sources" data-testid="viewer-sources">
      <div className="qzn-viewer-row">
        {chosen && <span className="qzn-viewer-live">{t('streaming.viewer.sources.personal', '📺 PERSO')}</span>}
        <span className="qzn-viewer-grow" />
        <Button size="sm" variant="ghost" onClick={() => onScene(null)} disabled={!chosen}>
          {t('streaming.viewer.sources.reset', 'Reset')}
        </Button>
      </div>
      <ul className="qzn-viewer-scenes">
        {scenes.map((s) => (
          <li key={s.id}>
            <button type="button" className={`qzn-viewer-scene${s.id === chosen ? ' chosen' : ''}${s.id === active ? ' active' : ''}`} onClick={() => onScene(s.id)} data-scene={s.id}>
              <span>{SCENE_ICONS[s.type] ?? s.icon ?? '🎬'}</span>
              <strong>{s.label}</strong>
              {s.id === active && <small>{t('streaming.viewer.sources.active', 'À l’antenne')}</small>}
              {s.id === chosen && <small>{t('streaming.viewer.sources.chosen', 'Ta vue')}</small>}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

const ZERO: ViewerStats = { bitrateKbps: 0, fps: 0, width: 0, height: 0, packetsLost: 0, jitterMs: 0, rttMs: 0 };

export function StatsTab({ link }: { link: ViewerLink | null }) {
  const { t } = useTranslation();
  const [stats, setStats] = useState<ViewerStats>(ZERO);
  const [spark, setSpark] = useState<number[]>([]);
  const sample = useRef<InboundSample | null>(null);
  useEffect(() => {
    let running = false;
    const tick = async () => {
      const pc = link?.getPeerConnection();
      if (!pc || running) return;
      running = true;
      try {
        const report = await pc.getStats();
        const rows: Record<string, unknown>[] = [];
        report.forEach((s: Record<string, unknown>) => rows.push(s));
        const read = readStats(rows, sample.current, Date.now());
        sample.current = read.sample;
        setStats(read.stats);
        setSpark((p) => [...p, read.stats.bitrateKbps].slice(-SPARK_POINTS));
      } catch {
        /* a closing connection */
      } finally {
        running = false;
      }
    };
    void tick();
    const timer = setInterval(() => void tick(), STATS_EVERY_MS);
    return () => clearInterval(timer);
  }, [link]);
  const label = qualityLabel(stats);
  const labels = {
    connecting: t('streaming.viewer.stats.connecting', 'Connexion…'),
    poor: t('streaming.viewer.stats.poor', 'Médiocre'),
    fair: t('streaming.viewer.stats.fair', 'Correcte'),
    excellent: t('streaming.viewer.stats.excellent', 'Excellente'),
  };
  const max = Math.max(1, ...spark);
  const points = spark.map((v, i) => `${(i / Math.max(1, SPARK_POINTS - 1)) * 100},${30 - (v / max) * 28}`).join(' ');
  return (
    <div className="qzn-viewer-stats" data-testid="viewer-stats" data-quality={label}>
      <p>
        <strong>{labels[label]}</strong>
      </p>
      <dl>
        <dt>{t('streaming.viewer.stats.bitrate', 'Débit')}</dt>
        <dd>{bitrateText(stats.bitrateKbps)}</dd>
        <dt>{t('streaming.viewer.stats.fps', 'Images/s')}</dt>
        <dd>{stats.fps}</dd>
        <dt>{t('streaming.viewer.stats.resolution', 'Résolution')}</dt>
        <dd>{stats.width && stats.height ? `${stats.width}×${stats.height}` : '—'}</dd>
        <dt>{t('streaming.viewer.stats.lost', 'Paquets perdus')}</dt>
        <dd>{stats.packetsLost}</dd>
        <dt>{t('streaming.viewer.stats.jitter', 'Gigue')}</dt>
        <dd>{stats.jitterMs} ms</dd>
        <dt>{t('streaming.viewer.stats.rtt', 'Aller-retour')}</dt>
        <dd className={`qzn-viewer-${rttTone(stats.rttMs)}`}>{stats.rttMs} ms</dd>
      </dl>
      <svg className="qzn-viewer-spark" viewBox="0 0 100 30" preserveAspectRatio="none" aria-hidden>
        <polyline points={points} fill="none" stroke="currentColor" strokeWidth="1" />
      </svg>
    </div>
  );
}

type Row = Record<string, unknown>;
const PARTY_TYPES: Record<string, string> = { community: 'Communautaire', screen_share: 'Partage écran', dedicated: 'Serveur dédié', local: 'Serveur local', matchmaking: 'Matchmaking', tournament: 'Tournoi' };
const PARTY_STATUS: Record<string, string> = { open: 'Ouverte', full: 'Complète', closed: 'Fermée', ended: 'Terminée' };

export function PartyTab() {
  const { t } = useTranslation();
  const party = useStreamShellStore((s) => s.partyInfo);
  if (!party) return <EmptyState title={t('streaming.viewer.party.none', 'Aucune partie')} description={t('streaming.viewer.party.noneHint', 'Ce direct n’est rattaché à aucune partie pour le moment.')} />;
  const type = String(party.party_type ?? '');
  const status = String(party.status ?? '');
  const members = Array.isArray(party.members) ? (party.members as Row[]) : [];
  const stats = (party.stats && typeof party.stats === 'object' ? party.stats : {}) as Row;
  const online = stats.online !== false;
  return (
    <div className="qzn-viewer-party" data-testid="viewer-party">
      <h3>{String(party.name ?? '')}</h3>
      <p className="qzn-viewer-muted">
        {t(`streaming.viewer.party.types.${type}`, PARTY_TYPES[type] ?? type)} · {t(`streaming.viewer.party.status.${status}`, PARTY_STATUS[status] ?? status)} · {String(party.game_label ?? party.game_slug ?? '')}
      </p>
      <p>
        {type === 'matchmaking'
          ? t('streaming.viewer.party.queue', '{{n}} en file d’attente', { n: Number(stats.queue ?? 0) })
          : !online
            ? t('streaming.viewer.party.offline', 'Serveur hors ligne')
            : t('streaming.viewer.party.online', 'En ligne')}
        {stats.max_players ? ` · ${t('streaming.viewer.party.players', '{{n}} / {{max}} joueurs', { n: Number(stats.players ?? 0), max: Number(stats.max_players) })}` : ''}
        {stats.map ? ` · ${String(stats.map)}` : ''}
        {stats.host ? ` · ${String(stats.host)}` : ''}
      </p>
      <ul>
        {members.map((m) => (
          <li key={String(m.user_id)}>{String(m.pseudo ?? '')}</li>
        ))}
      </ul>
    </div>
  );
}

export function PanelsGrid() {
  const panels = useStreamShellStore((s) => s.panels);
  const cols = useStreamShellStore((s) => s.panelsGridCols);
  const shown = panels.filter((p) => p && (p.title || p.body || p.image));
  if (!shown.length) return null;
  return (
    <div className="qzn-viewer-panels" style={{ gridTemplateColumns: `repeat(${cols}, minmax(0, 1fr))` }} data-testid="viewer-panels">
      {shown.map((p) => (
        <article key={p.id} className="qzn-viewer-panel">
          {p.image && <img src={p.image} alt="" />}
          {p.title && <h4>{p.title}</h4>}
          {p.body && <p>{p.body}</p>}
        </article>
      ))}
    </div>
  );
}
