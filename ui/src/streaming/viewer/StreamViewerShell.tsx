// The full-screen player of a live stream and its floating mini-player:
// header (streamer, follow, gems, paid buttons, report), the tabs live,
// sources, chat, party, stats and moderation, the quality chooser. Mounted
// once by the shell; the hub and the studio open it through its store.
import { Flag, Gem, Heart, Maximize, Minimize2, Pause, Play, Rewind, Volume2, VolumeX, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, IconButton, burstFrom, resolveAvatarUrl } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { profilesApi } from '../../social/api';
import { slotComponent } from '../../shell/slots';
import { streamEvidence, voiceEvidence } from '../../staff';
import { DonationDialog, GemsDialog, ModTab, ModerationPanel, PollCard, SubscribeDialog, useCreatorReady } from '../community';
import { offeredViewerQualities, viewerQuality } from '../broadcast/quality';
import type { OfficialGame } from '../../generated/groups.records';
import { gameIcon } from '../hub/logic';
import { useOfficialGames } from '../hub/LiveBrowser';
import { ChatTab } from './ChatTab';
import { useViewerConnection, type ViewerConnection } from './connection';
import { PartyTab, SourcesTab, StatsTab, PanelsGrid } from './tabs';
import { appliedText, cornerPosition, snapCorner, PIP_HEIGHT, PIP_WIDTH } from './stats';
import { qualityRequest, useStreamShellStore, type ShellTab } from './store';
import { LIVE_LAG_SEC, RewindBuffer } from './rewind';
import { useStreamChat } from './useChat';
import './viewer.css';

// The report dialog come from the slots the staff area fills.
const ReportDialog = slotComponent('reportDialog', 'report');

const CONTROLS_HIDE_MS = 2500;

/** How far down the window's own title bar reaches (0 when scrolled away
 *  or absent): the player stays below it. */
function useTitleBarInset(): number {
  const read = () => Math.max(0, document.querySelector('.qzn-titlebar')?.getBoundingClientRect().bottom ?? 0);
  const [inset, setInset] = useState(read);
  useEffect(() => {
    const update = () => setInset(read());
    update();
    window.addEventListener('scroll', update, true);
    window.addEventListener('resize', update);
    // Not every move of the page fires an event the window hears.
    const timer = setInterval(update, 500);
    return () => {
      window.removeEventListener('scroll', update, true);
      window.removeEventListener('resize', update);
      clearInterval(timer);
    };
  }, []);
  return inset;
}
const TABS: ShellTab[] = ['live', 'sources', 'chat', 'party', 'stats', 'mod'];
const TAB_FR: Record<ShellTab, string> = { live: 'Live', sources: 'Sources', chat: 'Chat', party: 'Partie', stats: 'Stats', mod: 'Modération' };

/** The video of the stream: the remote picture, or one's own in self view. */
function StreamVideo({ stream, muted, paused, className, onClick }: { stream: MediaStream | null; muted: boolean; paused: boolean; className?: string; onClick?: () => void }) {
  const ref = useRef<HTMLVideoElement | null>(null);
  useEffect(() => {
    const v = ref.current;
    if (v && v.srcObject !== stream) v.srcObject = stream;
  }, [stream]);
  useEffect(() => {
    const v = ref.current;
    if (!v) return;
    if (paused) v.pause();
    else void v.play().catch(() => undefined);
  }, [paused, stream]);
  return <video ref={ref} className={className} autoPlay playsInline muted={muted} onClick={onClick} data-testid="viewer-video" />;
}

function QualityChooser({ onChoose }: { onChoose: (id: string) => void }) {
  const { t } = useTranslation();
  const selected = useStreamShellStore((s) => s.selectedQuality);
  const maxHeight = useStreamShellStore((s) => s.broadcastMaxHeight);
  const applied = useStreamShellStore((s) => s.appliedResolution);
  const layer = useStreamShellStore((s) => s.appliedLayer);
  const offered = offeredViewerQualities(maxHeight);
  return (
    <div className="qzn-viewer-quality" data-testid="viewer-quality" data-layer={layer ?? ''}>
      <select aria-label={t('streaming.viewer.quality.label', 'Qualité')} value={selected} onChange={(e) => onChoose(e.target.value)} data-testid="viewer-quality-select">
        {offered.map((q) => (
          <option key={q.id} value={q.id}>
            {q.id === 'audio' ? t('streaming.viewer.quality.audio', 'Audio seulement') : q.label}
          </option>
        ))}
      </select>
      {applied && (
        <span className="qzn-viewer-muted" data-testid="viewer-quality-applied">
          {t('streaming.viewer.quality.current', 'Actuel : {{text}}', { text: appliedText(applied) })}
        </span>
      )}
    </div>
  );
}

function Header({ conn, games, onReport }: { conn: ViewerConnection; games: OfficialGame[]; onReport: () => void }) {
  const { t } = useTranslation();
  const meta = useStreamShellStore((s) => s.meta);
  const viewers = useStreamShellStore((s) => s.viewerCount);
  const status = useStreamShellStore((s) => s.status);
  const selfView = useStreamShellStore((s) => s.selfView);
  const streamId = useStreamShellStore((s) => s.customStreamId);
  const act = useStreamShellStore((s) => s.actions);
  const user = useAuthStore((s) => s.user);
  const signedIn = useAuthStore((s) => Boolean(s.token));
  const [avatar, setAvatar] = useState<string | null>(null);
  const [following, setFollowing] = useState<boolean | null>(null);
  const [busy, setBusy] = useState(false);
  const streamerId = meta.streamerUserId;
  const isStreamer = selfView || (streamerId !== null && String(streamerId) === user?.id);

  useEffect(() => {
    setAvatar(null);
    if (!streamerId) return;
    let live = true;
    profilesApi.get(streamerId).then(
      (p) => live && setAvatar(resolveAvatarUrl(p.avatar_url)),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [streamerId]);

  useEffect(() => {
    setFollowing(null);
    if (!streamerId || !signedIn || isStreamer) return;
    let live = true;
    profilesApi.relation(streamerId).then(
      (r) => live && setFollowing(r.isFollowing),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [streamerId, signedIn, isStreamer]);

  const toggleFollow = async (e: React.MouseEvent<HTMLButtonElement>) => {
    if (!streamerId || busy) return;
    const next = !following;
    const target = e.currentTarget;
    setBusy(true);
    setFollowing(next);
    try {
      if (next) await profilesApi.follow(streamerId);
      else await profilesApi.unfollow(streamerId);
      if (next) burstFrom({ currentTarget: target }, { kind: 'hearts' });
      try {
        if (next) conn.signaling?.followStreamer(streamId ?? '', user?.nickname || user?.displayName || '');
        else conn.signaling?.unfollowStreamer(streamId ?? '');
      } catch {
        /* the follow is stored; only the streamer's alert is lost */
      }
    } catch (err) {
      setFollowing(!next);
      showToast({ variant: 'danger', title: t('streaming.viewer.followFailed', 'Suivi impossible'), description: errorText(err) });
    } finally {
      setBusy(false);
    }
  };

  const ready = useCreatorReady(signedIn && !isStreamer ? streamerId : null);
  const [dialog, setDialog] = useState<'gems' | 'subscribe' | 'donate' | null>(null);
  const icon = gameIcon(meta.game, games);
  return (
    <header className="qzn-viewer-header" data-testid="viewer-header">
      <Avatar src={avatar} name={meta.streamerName} size="md" />
      <div className="qzn-viewer-grow">
        <div className="qzn-viewer-row">
          <strong data-testid="viewer-streamer">{meta.streamerName}</strong>
          {status === 'live' && <span className="qzn-viewer-live">{t('streaming.viewer.live', 'LIVE')}</span>}
          <img className="qzn-viewer-game" src={icon} alt={meta.game} title={meta.game} onError={(e) => ((e.currentTarget as HTMLImageElement).src = '/qu3nzo.png')} />
          <span className="qzn-viewer-muted" data-testid="viewer-count">
            {t('streaming.viewer.viewers', '{{count}} spectateurs', { count: viewers })}
          </span>
        </div>
        <div className="qzn-viewer-title">{meta.title}</div>
      </div>
      {signedIn && !isStreamer && streamerId !== null && (
        <>
          <Button size="sm" variant={following ? 'secondary' : 'primary'} leftIcon={<Heart size={14} />} onClick={(e) => void toggleFollow(e)} disabled={busy || following === null} data-testid="viewer-follow" data-following={following ? '1' : '0'}>
            {following ? t('streaming.viewer.following', 'Suivi') : t('streaming.viewer.follow', 'Suivre')}
          </Button>
          <Button size="sm" variant="secondary" leftIcon={<Gem size={14} />} onClick={() => setDialog('gems')} data-testid="viewer-gems">
            {t('streaming.viewer.gems', 'Gems')}
          </Button>
          {ready && (
            <>
              <Button size="sm" variant="secondary" onClick={() => setDialog('subscribe')} data-testid="viewer-subscribe">
                {t('streaming.viewer.subscribe', "S'abonner")}
              </Button>
              <Button size="sm" variant="secondary" onClick={() => setDialog('donate')} data-testid="viewer-donate">
                {t('streaming.viewer.donate', 'Dons')}
              </Button>
            </>
          )}
          {dialog === 'gems' && <GemsDialog mode="tip" streamerUserId={streamerId} targetName={meta.streamerName} streamId={streamId ?? ''} onClose={() => setDialog(null)} />}
          {dialog === 'subscribe' && <SubscribeDialog streamerUserId={streamerId} streamerName={meta.streamerName} onClose={() => setDialog(null)} />}
          {dialog === 'donate' && <DonationDialog streamerUserId={streamerId} streamerName={meta.streamerName} onClose={() => setDialog(null)} />}
        </>
      )}
      {signedIn && !isStreamer && (
        <IconButton label={t('streaming.viewer.reportVoice', 'Signaler les propos du live')} variant="ghost" onClick={onReport} data-testid="viewer-report-voice">
          <Flag size={16} />
        </IconButton>
      )}
      <IconButton label={t('streaming.viewer.pip', 'Mini-lecteur')} variant="ghost" onClick={act.enterPip} data-testid="viewer-pip">
        <Minimize2 size={16} />
      </IconButton>
      <IconButton label={t('streaming.viewer.close', 'Fermer')} variant="ghost" onClick={act.close} data-testid="viewer-close">
        <X size={16} />
      </IconButton>
    </header>
  );
}

function LiveTab({ conn, onQuality }: { conn: ViewerConnection; onQuality: (id: string) => void }) {
  const { t } = useTranslation();
  const meta = useStreamShellStore((s) => s.meta);
  const status = useStreamShellStore((s) => s.status);
  const statusText = useStreamShellStore((s) => s.statusText);
  const selfView = useStreamShellStore((s) => s.selfView);
  const viewers = useStreamShellStore((s) => s.viewerCount);
  const streamId = useStreamShellStore((s) => s.customStreamId);
  const [muted, setMuted] = useState(true);
  const [paused, setPaused] = useState(false);
  const [controls, setControls] = useState(true);
  const box = useRef<HTMLDivElement | null>(null);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const wake = () => {
    setControls(true);
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => setControls(false), CONTROLS_HIDE_MS);
  };
  useEffect(() => {
    wake();
    return () => {
      if (hideTimer.current) clearTimeout(hideTimer.current);
    };
  }, []);
  // The rewind buffer records the watched stream (not one's own).
  const rewindPlayer = useRef<HTMLVideoElement | null>(null);
  const rewind = useRef<RewindBuffer | null>(null);
  const [canRewind, setCanRewind] = useState(false);
  const [behind, setBehind] = useState(0);
  const [rewinding, setRewinding] = useState(false);
  useEffect(() => {
    const player = rewindPlayer.current;
    if (!conn.stream || selfView || !player) return;
    const buffer = new RewindBuffer(conn.stream, player);
    rewind.current = buffer;
    setCanRewind(buffer.start());
    return () => {
      buffer.destroy();
      rewind.current = null;
      setCanRewind(false);
      setRewinding(false);
    };
  }, [conn.stream, selfView]);
  useEffect(() => {
    if (!rewinding) return;
    const timer = setInterval(() => setBehind(Math.round(rewind.current?.lag() ?? 0)), 500);
    return () => clearInterval(timer);
  }, [rewinding]);
  const goBack = (seconds: number) => {
    if (rewind.current?.seekBack(seconds)) {
      setRewinding(true);
      setBehind(Math.round(rewind.current.lag()));
    }
  };
  const toLive = () => {
    rewind.current?.toLive();
    setRewinding(false);
    setBehind(0);
  };
  const fullScreen = () => {
    const el = box.current;
    if (!el) return;
    if (document.fullscreenElement) void document.exitFullscreen().catch(() => undefined);
    else void el.requestFullscreen?.().catch(() => undefined);
  };
  return (
    <div className="qzn-viewer-live-tab">
      <div className={`qzn-viewer-stage${controls ? '' : ' idle'}`} ref={box} onMouseMove={wake} onTouchStart={wake} data-testid="viewer-stage" data-status={status}>
        <StreamVideo stream={conn.stream} muted={selfView || muted || rewinding} paused={paused} className="qzn-viewer-videoel" onClick={() => setPaused(!paused)} />
        <video ref={rewindPlayer} className="qzn-viewer-videoel qzn-viewer-rewind" muted={muted} playsInline hidden={!rewinding} data-testid="viewer-rewind" />
        {status !== 'live' && (
          <div className="qzn-viewer-state" data-testid="viewer-state">
            {status === 'connecting' ? t('streaming.viewer.connecting', 'Connexion au live…') : statusText}
          </div>
        )}
        <div className="qzn-viewer-controls" data-testid="viewer-controls" data-visible={controls ? '1' : '0'}>
          <IconButton label={paused ? t('streaming.viewer.play', 'Lecture') : t('streaming.viewer.pause', 'Pause')} variant="ghost" onClick={() => setPaused(!paused)}>
            {paused ? <Play size={16} /> : <Pause size={16} />}
          </IconButton>
          {!selfView && (
            <IconButton label={muted ? t('streaming.viewer.unmute', 'Activer le son') : t('streaming.viewer.mute', 'Couper le son')} variant="ghost" onClick={() => setMuted(!muted)} data-testid="viewer-mute">
              {muted ? <VolumeX size={16} /> : <Volume2 size={16} />}
            </IconButton>
          )}
          {status === 'live' && <span className="qzn-viewer-live">{t('streaming.viewer.live', 'LIVE')}</span>}
          <span className="qzn-viewer-muted">{t('streaming.viewer.viewers', '{{count}} spectateurs', { count: viewers })}</span>
          {canRewind && (
            <>
              <Button size="sm" variant="ghost" leftIcon={<Rewind size={14} />} onClick={() => goBack(30)}>
                {t('streaming.viewer.back30', 'Reculer 30 s')}
              </Button>
              <Button size="sm" variant="ghost" onClick={() => goBack(60)}>
                {t('streaming.viewer.back60', 'Reculer 1 min')}
              </Button>
            </>
          )}
          {rewinding && behind > LIVE_LAG_SEC && (
            <Button size="sm" variant="danger" onClick={toLive} data-testid="viewer-to-live">
              {t('streaming.viewer.toLive', 'DIRECT −{{n}} s', { n: behind })}
            </Button>
          )}
          <span className="qzn-viewer-grow" />
          {!selfView && <QualityChooser onChoose={onQuality} />}
          <IconButton label={t('streaming.viewer.fullScreen', 'Plein écran')} variant="ghost" onClick={fullScreen}>
            <Maximize size={16} />
          </IconButton>
        </div>
      </div>
      <div className="qzn-viewer-about">
        <h3 data-testid="viewer-title">{meta.title || meta.streamerName}</h3>
        <div className="qzn-viewer-muted">
          {[meta.game, meta.quality, meta.fps ? `${meta.fps} fps` : ''].filter(Boolean).join(' · ')}
        </div>
        {meta.image && <img className="qzn-viewer-cover" src={meta.image} alt="" />}
        {meta.description && <p className="qzn-viewer-description">{meta.description}</p>}
        {streamId && <PollCard streamId={streamId} mode={selfView ? 'streamer' : 'viewer'} />}
        <PanelsGrid />
      </div>
    </div>
  );
}

/** The mini-player: 320 × 180 at a corner, dragged anywhere, snapped on
 *  release to the corner of the quarter that holds its top-left point. */
function MiniPlayer({ conn }: { conn: ViewerConnection }) {
  const { t } = useTranslation();
  const corner = useStreamShellStore((s) => s.pipCorner);
  const selfView = useStreamShellStore((s) => s.selfView);
  const act = useStreamShellStore((s) => s.actions);
  const [muted, setMuted] = useState(true);
  const [drag, setDrag] = useState<{ left: number; top: number } | null>(null);
  const grab = useRef<{ dx: number; dy: number } | null>(null);
  const titleBar = useTitleBarInset();
  const at = drag ?? cornerPosition(corner, window.innerWidth, window.innerHeight, titleBar);
  const onDown = (e: React.PointerEvent<HTMLDivElement>) => {
    if ((e.target as HTMLElement).closest('button')) return;
    grab.current = { dx: e.clientX - at.left, dy: e.clientY - at.top };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onMove = (e: React.PointerEvent<HTMLDivElement>) => {
    if (!grab.current) return;
    const left = Math.min(Math.max(0, e.clientX - grab.current.dx), window.innerWidth - PIP_WIDTH);
    const top = Math.min(Math.max(titleBar, e.clientY - grab.current.dy), window.innerHeight - PIP_HEIGHT);
    setDrag({ left, top });
  };
  const onUp = () => {
    if (!grab.current) return;
    grab.current = null;
    if (drag) act.setPipCorner(snapCorner(drag.left, drag.top, window.innerWidth, window.innerHeight));
    setDrag(null);
  };
  return (
    <div
      className="qzn-viewer-pip"
      style={{ left: at.left, top: at.top, width: PIP_WIDTH, height: PIP_HEIGHT }}
      data-testid="viewer-pip-player"
      data-corner={corner}
      onPointerDown={onDown}
      onPointerMove={onMove}
      onPointerUp={onUp}
      onDoubleClick={act.exitPip}
    >
      <StreamVideo stream={conn.stream} muted={selfView || muted} paused={false} className="qzn-viewer-videoel" />
      <div className="qzn-viewer-pip-bar">
        {!selfView && (
          <IconButton label={muted ? t('streaming.viewer.unmute', 'Activer le son') : t('streaming.viewer.mute', 'Couper le son')} variant="ghost" onClick={() => setMuted(!muted)}>
            {muted ? <VolumeX size={14} /> : <Volume2 size={14} />}
          </IconButton>
        )}
        <IconButton label={t('streaming.viewer.exitPip', 'Revenir en plein écran')} variant="ghost" onClick={act.exitPip} data-testid="viewer-pip-exit">
          <Maximize size={14} />
        </IconButton>
        <IconButton label={t('streaming.viewer.close', 'Fermer')} variant="ghost" onClick={act.close}>
          <X size={14} />
        </IconButton>
      </div>
    </div>
  );
}

export function StreamViewerShell() {
  const { t } = useTranslation();
  const isOpen = useStreamShellStore((s) => s.isOpen);
  const viewMode = useStreamShellStore((s) => s.viewMode);
  const activeTab = useStreamShellStore((s) => s.activeTab);
  const streamId = useStreamShellStore((s) => s.customStreamId);
  const selfView = useStreamShellStore((s) => s.selfView);
  const meta = useStreamShellStore((s) => s.meta);
  const party = useStreamShellStore((s) => s.partyInfo);
  const act = useStreamShellStore((s) => s.actions);
  const user = useAuthStore((s) => s.user);
  const conn = useViewerConnection();
  const chat = useStreamChat(isOpen ? streamId : null, conn.signaling, meta.streamerUserId);
  const games = useOfficialGames();
  const [reporting, setReporting] = useState(false);
  // The captions (or, without them, the streamer's voice subtitles) of the
  // seconds before the report is opened.
  const [evidence, setEvidence] = useState<string | null>(null);
  const openReport = () => {
    const streamer = meta.streamerUserId;
    setEvidence(streamEvidence() ?? (streamer !== null ? voiceEvidence(String(streamer), 'stream_voice') : null));
    setReporting(true);
  };
  const inset = useTitleBarInset();
  const isStreamer = selfView || (meta.streamerUserId !== null && String(meta.streamerUserId) === user?.id);
  // The moderation tab is the streamer's own.
  const names = [user?.displayName, user?.nickname].filter(Boolean).map((n) => n!.toLowerCase());
  const showMod = isStreamer || names.includes(meta.streamerName.toLowerCase());
  const tabs = useMemo(() => TABS.filter((tab) => tab !== 'mod' || showMod), [showMod]);

  const requestViewers = chat.requestViewers;
  useEffect(() => {
    if (activeTab === 'mod') requestViewers();
  }, [activeTab, requestViewers]);

  // The party tab without a party falls back to the live tab.
  useEffect(() => {
    if (activeTab === 'party' && !party) act.setActiveTab('live');
    if (activeTab === 'mod' && !showMod) act.setActiveTab('live');
  }, [activeTab, party, showMod, act]);

  useEffect(() => {
    if (!isOpen || viewMode !== 'full') return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || reporting || document.querySelector('.qzn-dialog')) return;
      act.close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen, viewMode, reporting, act]);

  if (!isOpen || !streamId) return null;

  const chooseQuality = (id: string) => {
    act.setSelectedQuality(id);
    const layer = qualityRequest(id);
    if (layer) conn.link?.requestQuality(layer, useStreamShellStore.getState().selectedSceneId);
  };
  const chooseScene = (sceneId: string | null) => {
    act.setSelectedScene(sceneId);
    const layer = useStreamShellStore.getState().appliedLayer ?? viewerQuality(useStreamShellStore.getState().selectedQuality).layer;
    conn.link?.requestQuality(layer, sceneId);
  };

  if (viewMode === 'pip') return <MiniPlayer conn={conn} />;

  return (
    <div className="qzn-viewer" style={{ top: inset }} role="dialog" aria-modal="true" aria-label={meta.title || meta.streamerName} data-testid="stream-viewer" data-stream-id={streamId} data-self={selfView ? '1' : '0'} data-connection={conn.peerState} data-removed={conn.removed ?? ''}>
      <Header conn={conn} games={games} onReport={openReport} />
      <div className="qzn-viewer-tabs" role="tablist">
        {tabs.map((tab) => (
          <button key={tab} type="button" role="tab" aria-selected={tab === activeTab} className={tab === activeTab ? 'active' : ''} data-tab={tab} onClick={() => act.setActiveTab(tab)}>
            {t(`streaming.viewer.tabs.${tab}`, TAB_FR[tab])}
          </button>
        ))}
      </div>
      <div className="qzn-viewer-body">
        {activeTab === 'live' && <LiveTab conn={conn} onQuality={chooseQuality} />}
        {activeTab === 'sources' && <SourcesTab onScene={chooseScene} />}
        {activeTab === 'chat' && (
          <ChatTab
            streamId={streamId}
            signaling={conn.signaling}
            chat={chat}
            isStreamer={isStreamer}
            streamerUserId={meta.streamerUserId}
            poll={<PollCard streamId={streamId} mode={isStreamer ? 'streamer' : 'viewer'} />}
            moderation={meta.streamerUserId !== null ? <ModerationPanel streamerUserId={meta.streamerUserId} initialTab="reports" /> : null}
          />
        )}
        {activeTab === 'party' && <PartyTab />}
        {activeTab === 'stats' && <StatsTab link={conn.link} />}
        {activeTab === 'mod' && showMod && (
          <ModTab
            viewers={chat.viewers.map((v) => ({ socketId: v.id, userId: v.userId, name: v.username, role: v.role }))}
            streamerUserId={meta.streamerUserId ?? user?.id ?? ''}
            streamId={streamId}
            onRefresh={chat.requestViewers}
          />
        )}
        {activeTab === 'mod' && showMod && meta.streamerUserId !== null && <ModerationPanel streamerUserId={meta.streamerUserId} />}
      </div>
      {reporting && meta.streamerUserId !== null && (
        <ReportDialog
          open
          onClose={() => setReporting(false)}
          title={t('streaming.viewer.reportVoiceTitle', 'Signaler les propos de {{name}}', { name: meta.streamerName })}
          defaultCategory="hate_speech"
          target={{ contentKind: 'stream_voice', contentId: `stream:${meta.streamerUserId}`, targetUserId: meta.streamerUserId, evidenceTranscript: evidence }}
        />
      )}
    </div>
  );
}

export default StreamViewerShell;
