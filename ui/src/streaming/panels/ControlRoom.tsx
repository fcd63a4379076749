// The control room ("Régie"): who watches and follows, for how long, the
// upload figures, the live poll and the moderation of the audience.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import type { SignalingClient } from '../../shell/voice/signalling';
import { useMyGraphStore } from '../../social';
import type { UploadStats } from '../broadcast/session';
import { streamModeration } from '../community/api';
import { PollCard } from '../community/PollCard';
import { useLiveStreamStore } from '../../shell/stores/liveStream';
import { PollLaunch } from './PollsPanel';
import { formatDuration, formatRate, groupViewers, viewersFrom, type Viewer } from './regie';
import { usePanelsUiStore } from './ui';
import { formatTime } from '../../shell/i18n/time';
import { useReadAgain } from '../../shell/usePolling';

const VIEWERS_REFRESH_MS = 10_000;

function useViewers(signaling: SignalingClient | null, streamId: string | null): Viewer[] {
  const [viewers, setViewers] = useState<Viewer[]>([]);
  useEffect(() => {
    if (!signaling || !streamId) return;
    const on = (payload: unknown) => {
      const id = payload && typeof payload === 'object' ? (payload as { streamId?: unknown }).streamId : undefined;
      if (id === undefined || String(id) === streamId) setViewers(viewersFrom(payload));
    };
    signaling.on('viewers-list', on);
    const ask = () => {
      try {
        signaling.requestViewersList(streamId);
      } catch {
        /* the socket reconnects by itself */
      }
    };
    ask();
    const timer = setInterval(ask, VIEWERS_REFRESH_MS);
    return () => {
      clearInterval(timer);
      signaling.off('viewers-list', on);
    };
  }, [signaling, streamId]);
  return viewers;
}

/** The names of the streamer's active moderators, null while they are not
 *  known (not read yet, or the read failed with nothing read before), and
 *  why the last read failed. A failed read keeps the names it had and runs
 *  again once calls answer again. */
function useModeratorNames(userId: string | null): { names: string[] | null; failure: string | null } {
  const { data, failure } = useReadAgain(
    () => (userId ? streamModeration.list(Number(userId)).then((rows) => (Array.isArray(rows) ? rows : []).filter((r) => r.status === 'active').map((r) => r.pseudo)) : Promise.resolve([])),
    userId,
  );
  return { names: data, failure: userId ? failure : null };
}

function NetworkBox({ stats }: { stats: UploadStats | null }) {
  const { t } = useTranslation();
  if (!stats) return <p className="qzn-muted" data-testid="regie-network">{t('streamPanels.regie.noNetwork', 'Aucun spectateur connecté pour l’instant.')}</p>;
  const high = stats.capacity.find((c) => c.layer === 'high');
  return (
    <div className="qzn-regie-net" data-testid="regie-network" data-saturated={stats.saturated || undefined}>
      <div>{t('streamPanels.regie.upload', 'Upload : {{rate}}', { rate: formatRate(stats.uploadKbps) })}</div>
      <div>{t('streamPanels.regie.maxViewers', 'Viewers max : {{n}}', { n: high?.maxViewers ?? 0 })}</div>
      <ul className="qzn-chat-help">
        {stats.capacity.map((c) => (
          <li key={c.layer}>{`${c.label} · ${c.maxViewers}`}</li>
        ))}
      </ul>
      <div className="qzn-muted">{t('streamPanels.regie.uplink', 'Lien montant estimé : {{rate}} · mesh P2P', { rate: stats.uplinkEstimateKbps ? formatRate(stats.uplinkEstimateKbps) : '—' })}</div>
      {stats.saturated && <p className="qzn-side-error">{t('streamPanels.regie.saturated', 'Ton upload sature. Baisse la qualité de capture ou demande aux viewers une qualité inférieure pour éviter le lag.')}</p>}
    </div>
  );
}

function ViewerRow({ v, mine, actionable, streamId, signaling }: { v: Viewer; mine: boolean; actionable: boolean; streamId: string; signaling: SignalingClient | null }) {
  const { t } = useTranslation();
  const [banned, setBanned] = useState(false);
  const target = v.userId ?? v.id;
  const act = (fn: () => void, title: string) => {
    try {
      fn();
      showToast({ variant: 'success', title, description: v.username });
    } catch (e) {
      showToast({ variant: 'danger', title: t('streamPanels.regie.actionFailed', 'Action impossible'), description: e instanceof Error ? e.message : String(e) });
    }
  };
  return (
    <li data-testid="regie-viewer" data-name={v.username}>
      <span>{v.username || t('streamPanels.regie.anonymous', 'Anonyme')}</span>
      {!mine && actionable && signaling && (
        <span className="qzn-chat-actions">
          <button type="button" className="qzn-studio-add" onClick={() => act(() => signaling.modKick(streamId, target), t('streamPanels.regie.kicked', 'Spectateur expulsé'))} data-testid="regie-kick">{t('streamPanels.regie.kick', 'Kick')}</button>
          {banned ? (
            <button type="button" className="qzn-studio-add" onClick={() => act(() => { signaling.modUnban(streamId, target); setBanned(false); }, t('streamPanels.regie.unbanned', 'Ban levé'))} data-testid="regie-unban">{t('streamPanels.regie.unban', 'Lever')}</button>
          ) : (
            <button type="button" className="qzn-studio-add" onClick={() => act(() => { signaling.modBan(streamId, target); setBanned(true); }, t('streamPanels.regie.banned', 'Spectateur banni'))} data-testid="regie-ban">{t('streamPanels.regie.ban', 'Ban')}</button>
          )}
        </span>
      )}
    </li>
  );
}

export function ControlRoom() {
  const { t } = useTranslation();
  const live = useLiveStreamStore();
  const user = useAuthStore((s) => s.user);
  const close = () => usePanelsUiStore.getState().actions.set('regie', false);
  const signaling = (live.signaling as SignalingClient | null) ?? null;
  const streamId = live.status === 'live' ? live.streamId : null;
  const viewers = useViewers(signaling, streamId);
  const moderators = useModeratorNames(streamId ? (user?.id ?? null) : null);
  const followers = useMyGraphStore((s) => s.followersUsers);
  const hydrateGraph = useMyGraphStore((s) => s.actions.hydrate);
  const [tab, setTab] = useState<'viewers' | 'followers'>('viewers');
  const [launching, setLaunching] = useState(false);
  const pollsPanelOpen = usePanelsUiStore((s) => s.side === 'polls');
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    if (!streamId) return;
    void hydrateGraph();
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [streamId, hydrateGraph]);
  const head = (
    <header className="qzn-studio-panel-head">
      <h3>{t('streamPanels.regie.title', 'Régie')}</h3>
      <button type="button" className="qzn-studio-icon" title={t('streamPanels.close', 'Fermer')} onClick={close}><X size={14} /></button>
    </header>
  );
  if (!streamId) {
    return (
      <aside className="qzn-studio-panel qzn-regie" data-testid="studio-regie" data-live="false">
        {head}
        <p className="qzn-muted">{t('streamPanels.regie.notLive', 'Tu n\'es pas en direct. Clique sur « Diffuser » pour démarrer — la régie affichera alors qui te regarde et qui te suit.')}</p>
      </aside>
    );
  }
  const groups = groupViewers(viewers, moderators.names ?? [], followers.map((f) => f.pseudo));
  const myName = (user?.displayName || user?.nickname || '').toLowerCase();
  // Kick and ban are offered to spectators and followers only. While the
  // moderators are not known nobody is sorted by role (a moderator would
  // pass for a spectator): the audience is one list, without those actions.
  const sections: [string, Viewer[], boolean][] =
    moderators.names === null
      ? [[t('streamPanels.regie.viewers', 'Viewers'), viewers, false]]
      : [
          [t('streamPanels.regie.moderators', 'Modérateurs'), groups.moderators, false],
          [t('streamPanels.regie.followers', 'Followers'), groups.followers, true],
          [t('streamPanels.regie.spectators', 'Spectateurs'), groups.spectators, true],
        ];
  return (
    <aside className="qzn-studio-panel qzn-regie" data-testid="studio-regie" data-live="true">
      {head}
      <dl className="qzn-regie-figures">
        <div><dt>{t('streamPanels.regie.viewers', 'Viewers')}</dt><dd data-testid="regie-viewers">{live.viewers}</dd></div>
        <div><dt>{t('streamPanels.regie.follows', 'Follows')}</dt><dd data-testid="regie-follows">{live.followers.length}</dd></div>
        <div><dt>{t('streamPanels.regie.duration', 'Durée')}</dt><dd data-testid="regie-duration">{formatDuration(now - (live.startedAt ?? now))}</dd></div>
      </dl>
      <p className="qzn-muted qzn-regie-id" data-testid="regie-stream-id">{streamId}</p>
      <NetworkBox stats={live.network as UploadStats | null} />
      <PollCard streamId={streamId} mode="streamer" />
      {/* One launcher on screen at a time: the polls panel holds it when open. */}
      {!pollsPanelOpen && (
        <details className="qzn-regie-poll" open={launching} onToggle={(e) => setLaunching(e.currentTarget.open)}>
          <summary>{t('streamPanels.polls.launch', 'Lancer le sondage')}</summary>
          {launching && <PollLaunch streamId={streamId} />}
        </details>
      )}
      <div className="qzn-side-tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === 'viewers'} onClick={() => setTab('viewers')} data-testid="regie-tab-viewers">{t('streamPanels.regie.tabViewers', 'Viewers')}</button>
        <button type="button" role="tab" aria-selected={tab === 'followers'} onClick={() => setTab('followers')} data-testid="regie-tab-followers">{t('streamPanels.regie.tabFollowers', 'Followers')}</button>
      </div>
      {tab === 'viewers' && moderators.failure !== null && (
        <p className="qzn-side-error" role="alert" dir="auto" data-testid="regie-moderators-failure">
          {t('kit.readFailed', 'Lecture impossible')} · {moderators.failure}
        </p>
      )}
      {tab === 'viewers' &&
        sections.map(([title, list, actionable]) =>
          list.length ? (
            <section key={title}>
              <h4>{`${title} (${list.length})`}</h4>
              <ul className="qzn-side-list">
                {list.map((v) => (
                  <ViewerRow key={v.id} v={v} mine={v.username.toLowerCase() === myName} actionable={actionable} streamId={streamId} signaling={signaling} />
                ))}
              </ul>
            </section>
          ) : null,
        )}
      {tab === 'viewers' && viewers.length === 0 && <p className="qzn-muted">{t('streamPanels.regie.noViewers', 'Personne ne regarde pour l’instant.')}</p>}
      {tab === 'followers' && (
        <ul className="qzn-side-list" data-testid="regie-followers">
          {live.followers.length === 0 && <li className="qzn-muted">{t('streamPanels.regie.noFollowers', 'Aucun nouveau follower pendant ce direct.')}</li>}
          {live.followers.map((f) => (
            <li key={f.id}>
              <span>{String(f.name ?? '')}</span>
              <span className="qzn-muted">{typeof f.at === 'number' ? formatTime(f.at, { timeStyle: 'medium' }) : ''}</span>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}
