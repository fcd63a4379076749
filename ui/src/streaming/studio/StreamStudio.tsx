// The streamer's production screen: scenes of positioned sources drawn by
// the compositor, and the control bar that takes the composition live.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Clapperboard, Eye, Mic, MicOff, Radio, Square, Volume2, VolumeX } from 'lucide-react';
import { Button, Dialog } from '../../shell/kit';
import { PageHeader } from '../../shell/layout/ScreenFrame';
import { showToast } from '../../shell/toasts';
import { useEmoticonsStore } from '../../social/stores/emoticons';
import { goLive, stopLive } from '../broadcast/live';
import { useStreamMetaStore } from '../broadcast/metaStore';
import { captureProfile, clampCaptureChoice, offeredCaptureProfiles, physicalScreenHeight } from '../broadcast/quality';
import type { UploadStats } from '../broadcast/session';
import { useLiveStreamStore } from '../stores/liveStream';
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
      c = new Compositor(p.width, p.height, () => activeScene(useStreamStudioStore.getState()), () => null);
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
  const meta = useStreamMetaStore();
  const live = useLiveStreamStore();
  const micKey = useStreamStudioStore((s) => s.muteMicKey);
  const audioKey = useStreamStudioStore((s) => s.muteAudioKey);
  const offered = useMemo(() => offeredCaptureProfiles(physicalScreenHeight(window.screen?.height ?? 1080, window.devicePixelRatio)), []);
  useEffect(() => {
    const chosen = clampCaptureChoice(meta.captureQuality, offered);
    if (chosen !== meta.captureQuality) meta.actions.setCaptureQuality(chosen);
  }, [offered, meta.captureQuality, meta.actions]);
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
      <input className="qzn-studio-title" value={meta.title} placeholder={t('studio.meta.titlePlaceholder', 'Titre du stream')} onChange={(e) => meta.actions.setTitle(e.target.value)} data-testid="studio-title" aria-label={t('studio.meta.title', 'Titre')} />
      <select value={meta.captureQuality} onChange={(e) => meta.actions.setCaptureQuality(e.target.value)} aria-label={t('studio.meta.quality', 'Qualité de capture')} data-testid="studio-quality">
        {offered.map((p) => (
          <option key={p.id} value={p.id}>{p.label}</option>
        ))}
      </select>
      <label className="qzn-studio-check" title={t('studio.meta.recordHint', 'Enregistre la diffusion et l’envoie dans ta bibliothèque privée')}>
        <input type="checkbox" checked={meta.record} disabled={onAir} onChange={(e) => meta.actions.setRecord(e.target.checked)} data-testid="studio-record" /> {t('studio.meta.record', 'Enregistrer')}
      </label>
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

export default function StreamStudio() {
  const { t } = useTranslation();
  const compositor = useCompositor();
  useStudioKeys();
  return (
    <section className="qzn-studio" data-testid="stream-studio">
      <PageHeader icon={<Clapperboard size={22} />} title={t('studio.title', 'Stream Studio')} subtitle={t('studio.subtitle', 'Scenes · Sources · Layout')} right={<ControlBar compositor={compositor} />} />
      <SceneBar />
      <div className="qzn-studio-body">
        <SourcesPanel />
        <Stage compositor={compositor} />
        <PropertiesPanel compositor={compositor} />
      </div>
    </section>
  );
}
