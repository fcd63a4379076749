// The streamer's production screen: scenes of positioned sources drawn by
// the compositor, and the control bar that takes the composition live.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { BarChart3, Clapperboard, Eye, LayoutGrid, MessageSquare, Mic, MicOff, MonitorPlay, Radio, Square, Tv, Users, Volume2, VolumeX } from 'lucide-react';
import { Button, Dialog } from '../../shell/kit';
import { PageHeader } from '../../shell/layout/ScreenFrame';
import { showToast } from '../../shell/toasts';
import { useAuthStore } from '../../shell/stores/auth';
import { useEmoticonsStore } from '../../social';
import { AlertsMenu, AlertStageOverlay, currentAlertIfEnabled } from '../alerts';
import { goLive, stopLive } from '../broadcast/live';
import { useStreamMetaStore } from '../broadcast/metaStore';
import { captureProfile } from '../broadcast/quality';
import { BadgePanel } from '../panels/BadgePanel';
import { ChatOverlay, OverlayMenu } from '../panels/ChatOverlay';
import { ChatPanel } from '../panels/ChatPanel';
import { startStudioChat, stopStudioChat } from '../panels/chatSession';
import { ControlRoom } from '../panels/ControlRoom';
import { CostreamDialog } from '../panels/CostreamDialog';
import { DetailsBar } from '../panels/DetailsBar';
import { LivePanelsSection } from '../panels/LivePanelsSection';
import { PollsPanel } from '../panels/PollsPanel';
import { usePanelsUiStore, type SidePanel, type Toggle } from '../panels/ui';
import '../panels/panels.css';
import type { UploadStats } from '../broadcast/session';
import { useLiveStreamStore } from '../../shell/stores/liveStream';
import { Compositor } from './compositor';
import { keyLabel, normaliseKey, effectiveShortcut } from './scene';
import { activeScene, useStreamStudioStore } from './store';
import { PropertiesPanel, SceneBar, SourcesPanel, Stage } from './panels';
import './studio.css';

/** Keys typed into a field, or with a modifier, are not shortcuts. */
export function isShortcutKey(e: Pick<KeyboardEvent, 'ctrlKey' | 'metaKey' | 'altKey' | 'target'>): boolean {
  if (e.ctrlKey || e.metaKey || e.altKey) return false;
  const el = e.target as HTMLElement | null;
  if (!el || typeof el.tagName !== 'string') return true;
  return !(['INPUT', 'TEXTAREA', 'SELECT'].includes(el.tagName) || el.isContentEditable);
}

function useCompositor(): Compositor | null {
  const { t } = useTranslation();
  const quality = useStreamMetaStore((s) => s.captureQuality);
  const emoticons = useEmoticonsStore((s) => s.emoticons);
  const [compositor, setCompositor] = useState<Compositor | null>(null);
  useEffect(() => {
    let c: Compositor;
    try {
      const p = captureProfile(useStreamMetaStore.getState().captureQuality);
      c = new Compositor(p.width, p.height, () => activeScene(useStreamStudioStore.getState()), currentAlertIfEnabled);
    } catch (e) {
      showToast({ variant: 'danger', title: t('studio.title', 'Stream Studio'), description: e instanceof Error ? e.message : String(e) });
      return;
    }
    c.start();
    setCompositor(c);
    return () => {
      // The broadcast sends this compositor's canvas: it cannot outlive it.
      void stopLive();
      c.stop();
      setCompositor(null);
    };
  }, []);
  useEffect(() => {
    const p = captureProfile(quality);
    compositor?.setSize(p.width, p.height);
  }, [compositor, quality]);
  useEffect(() => compositor?.setEmoticons(emoticons), [compositor, emoticons]);
  return compositor;
}

function useStudioKeys() {
  useEffect(() => {
    const h = (e: KeyboardEvent) => {
      if (!isShortcutKey(e)) return;
      const key = normaliseKey(e.key);
      const studio = useStreamStudioStore.getState();
      const live = useLiveStreamStore.getState();
      if (live.status === 'live') {
        if (key === studio.muteMicKey) return live.actions.setMicMuted(!live.micMuted);
        if (key === studio.muteAudioKey) return live.actions.setAudioMuted(!live.audioMuted);
      }
      const i = studio.scenes.findIndex((scene, n) => effectiveShortcut(scene, n) === key);
      if (i >= 0) studio.actions.setActiveScene(studio.scenes[i]!.id);
    };
    window.addEventListener('keydown', h);
    return () => window.removeEventListener('keydown', h);
  }, []);
}

/** What the viewers get: the outgoing stream, and the upload figures. */
function SelfView({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const stream = useLiveStreamStore((s) => s.localStream);
  const stats = useLiveStreamStore((s) => s.network) as UploadStats | null;
  const video = useRef<HTMLVideoElement | null>(null);
  useEffect(() => {
    if (video.current) video.current.srcObject = open ? stream : null;
  }, [open, stream]);
  return (
    <Dialog open={open} onClose={onClose} title={t('studio.live.selfView', 'Mon stream')} size="lg">
      <video ref={video} autoPlay muted playsInline className="qzn-studio-selfview" data-testid="studio-selfview" />
      <p className="qzn-muted" data-testid="studio-upload">
        {stats
          ? t('studio.live.upload', 'Envoi : {{up}} kbit/s · estimation : {{est}} kbit/s · {{peers}} spectateur(s) connecté(s)', { up: stats.uploadKbps, est: stats.uplinkEstimateKbps || '—', peers: stats.peerCount })
          : t('studio.live.noUpload', 'Aucun spectateur connecté pour l’instant.')}
        {stats?.saturated ? ` · ${t('studio.live.saturated', 'liaison saturée')}` : ''}
      </p>
    </Dialog>
  );
}

function ControlBar({ compositor }: { compositor: Compositor | null }) {
  const { t } = useTranslation();
  const live = useLiveStreamStore();
  const micKey = useStreamStudioStore((s) => s.muteMicKey);
  const audioKey = useStreamStudioStore((s) => s.muteAudioKey);
  const [busy, setBusy] = useState(false);
  const [selfView, setSelfView] = useState(false);
  const toggleLive = async () => {
    if (!compositor || busy) return;
    setBusy(true);
    try {
      if (live.status === 'idle') await goLive(compositor);
      else await stopLive();
    } finally {
      setBusy(false);
    }
  };
  const onAir = live.status !== 'idle';
  return (
    <div className="qzn-studio-controls" data-testid="studio-controls" data-status={live.status}>
      {live.status === 'live' && (
        <>
          <button type="button" className="qzn-studio-chip" onClick={() => setSelfView(true)} data-testid="studio-self">
            <Eye size={14} /> {t('studio.live.watch', 'Voir mon Stream')}
          </button>
          <SelfView open={selfView} onClose={() => setSelfView(false)} />
          <button type="button" className="qzn-studio-chip" aria-pressed={live.micMuted} title={`${t('studio.live.micTip', 'Micro')} (${keyLabel(micKey)})`} onClick={() => live.actions.setMicMuted(!live.micMuted)} data-testid="studio-mic">
            {live.micMuted ? <MicOff size={14} /> : <Mic size={14} />} {live.micMuted ? t('studio.live.micMuted', 'Micro coupé') : t('studio.live.mic', 'Micro')}
          </button>
          <button type="button" className="qzn-studio-chip" aria-pressed={live.audioMuted} title={`${t('studio.live.audioTip', 'Son du stream')} (${keyLabel(audioKey)})`} onClick={() => live.actions.setAudioMuted(!live.audioMuted)} data-testid="studio-audio">
            {live.audioMuted ? <VolumeX size={14} /> : <Volume2 size={14} />} {live.audioMuted ? t('studio.live.audioMuted', 'Son coupé') : t('studio.live.audio', 'Son')}
          </button>
        </>
      )}
      {onAir ? (
        <Button variant="danger" leftIcon={<Square size={14} />} loading={busy || live.status === 'connecting'} onClick={() => void toggleLive()} data-testid="studio-stop">
          {t('studio.live.stop', 'Arrêter')} · {live.viewers}
        </Button>
      ) : (
        <Button leftIcon={<Radio size={14} />} loading={busy} disabled={!compositor} title={t('studio.live.goTitle', 'Diffuser la scène en direct (P2P Qu3nzo)')} onClick={() => void toggleLive()} data-testid="studio-go-live">
          {t('studio.live.go', 'Diffuser')}
        </Button>
      )}
    </div>
  );
}

/** The live chat follows the broadcast: open while on air, closed after. */
function useStudioChat() {
  const status = useLiveStreamStore((s) => s.status);
  const streamId = useLiveStreamStore((s) => s.streamId);
  const userId = useAuthStore((s) => s.user?.id ?? null);
  useEffect(() => {
    if (status === 'live' && streamId) startStudioChat(streamId, userId);
    else if (status === 'idle') stopStudioChat();
  }, [status, streamId, userId]);
  useEffect(() => () => stopStudioChat(), []);
}

function PanelToggles() {
  const { t } = useTranslation();
  const side = usePanelsUiStore((s) => s.side);
  const open = usePanelsUiStore((s) => s.open);
  const a = usePanelsUiStore((s) => s.actions);
  const sideButton = (panel: SidePanel, icon: JSX.Element, label: string) => (
    <button type="button" className="qzn-studio-chip" aria-pressed={side === panel} onClick={() => a.toggleSide(panel)} data-testid={`studio-open-${panel}`}>
      {icon} {label}
    </button>
  );
  const toggle = (which: Toggle, icon: JSX.Element, label: string) => (
    <button type="button" className="qzn-studio-chip" aria-pressed={open[which]} onClick={() => a.toggle(which)} data-testid={`studio-open-${which}`}>
      {icon} {label}
    </button>
  );
  return (
    <div className="qzn-studio-toggles" role="toolbar" aria-label={t('streamPanels.toolbar', 'Panneaux du studio')}>
      {toggle('regie', <MonitorPlay size={14} />, t('streamPanels.regie.title', 'Régie'))}
      {sideButton('chat', <MessageSquare size={14} />, t('streamPanels.chat.button', 'Chat'))}
      <span className="qzn-menu-host">
        {toggle('overlay', <Tv size={14} />, t('streamPanels.overlay.button', 'Overlay'))}
        {open.overlay && <OverlayMenu />}
      </span>
      <AlertsMenu />
      {sideButton('badges', <span aria-hidden>🌱</span>, t('streamPanels.badges.button', 'Badges'))}
      {sideButton('polls', <BarChart3 size={14} />, t('streamPanels.polls.button', 'Sondages'))}
      {toggle('livePanels', <LayoutGrid size={14} />, t('streamPanels.livePanels.button', 'Panneaux'))}
      {toggle('costream', <Users size={14} />, t('streamPanels.costream.button', 'Multistream'))}
    </div>
  );
}

export default function StreamStudio() {
  const { t } = useTranslation();
  const compositor = useCompositor();
  useStudioKeys();
  useStudioChat();
  const side = usePanelsUiStore((s) => s.side);
  const open = usePanelsUiStore((s) => s.open);
  const ui = usePanelsUiStore((s) => s.actions);
  return (
    <section className="qzn-studio" data-testid="stream-studio">
      <PageHeader icon={<Clapperboard size={22} />} title={t('studio.title', 'Stream Studio')} subtitle={t('studio.subtitle', 'Scenes · Sources · Layout')} right={
          <div className="qzn-studio-head-right">
            <PanelToggles />
            <ControlBar compositor={compositor} />
          </div>
        }
      />
      <DetailsBar />
      <SceneBar />
      <div className="qzn-studio-body" data-side={side || open.regie ? 'open' : undefined}>
        <SourcesPanel />
        <div className="qzn-studio-centre">
          <Stage compositor={compositor}>
            <AlertStageOverlay />
            <ChatOverlay />
          </Stage>
          {open.livePanels && <LivePanelsSection />}
        </div>
        <PropertiesPanel compositor={compositor} />
        {(side || open.regie) && (
          <div className="qzn-studio-side">
            {open.regie && <ControlRoom />}
            {side === 'chat' && <ChatPanel />}
            {side === 'badges' && <BadgePanel />}
            {side === 'polls' && <PollsPanel />}
          </div>
        )}
      </div>
      <CostreamDialog open={open.costream} onClose={() => ui.set('costream', false)} />
    </section>
  );
}
